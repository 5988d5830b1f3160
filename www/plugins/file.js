// Page-facing file API over the "File" service: file systems, entries, readers and writers.
(function () {
    function exec(success, fail, action, args) {
        varnel.exec(success, fail, "File", action, args || []);
    }
    function FileError(code) { this.code = code; }
    FileError.NOT_FOUND_ERR = 1; FileError.SECURITY_ERR = 2; FileError.ABORT_ERR = 3;
    FileError.NOT_READABLE_ERR = 4; FileError.ENCODING_ERR = 5; FileError.NO_MODIFICATION_ALLOWED_ERR = 6;
    FileError.SYNTAX_ERR = 8; FileError.INVALID_MODIFICATION_ERR = 9; FileError.QUOTA_EXCEEDED_ERR = 10;
    FileError.TYPE_MISMATCH_ERR = 11; FileError.PATH_EXISTS_ERR = 12;

    function failWith(callback) {
        return function (code) {
            if (callback) callback(new FileError(typeof code === "object" && code ? code.code : code));
        };
    }
    function toEntry(e) {
        return e.isDirectory ? new DirectoryEntry(e.name, e.fullPath) : new FileEntry(e.name, e.fullPath);
    }

    function Entry(isFile, isDirectory, name, fullPath) {
        this.isFile = isFile; this.isDirectory = isDirectory; this.name = name; this.fullPath = fullPath;
    }
    Entry.prototype.getMetadata = function (ok, fail) {
        exec(function (ms) { ok && ok({ modificationTime: new Date(ms) }); }, failWith(fail), "getMetadata", [this.fullPath]);
    };
    Entry.prototype.setMetadata = function (ok, fail, metadata) {
        exec(ok, fail, "setMetadata", [this.fullPath, metadata]);
    };
    Entry.prototype.getParent = function (ok, fail) {
        exec(function (e) { ok && ok(toEntry(e)); }, failWith(fail), "getParent", [this.fullPath]);
    };
    Entry.prototype.remove = function (ok, fail) { exec(ok, failWith(fail), "remove", [this.fullPath]); };
    Entry.prototype.copyTo = function (parent, newName, ok, fail) {
        exec(function (e) { ok && ok(toEntry(e)); }, failWith(fail), "copyTo",
             newName === undefined ? [this.fullPath, parent && parent.fullPath] : [this.fullPath, parent && parent.fullPath, newName]);
    };
    Entry.prototype.moveTo = function (parent, newName, ok, fail) {
        exec(function (e) { ok && ok(toEntry(e)); }, failWith(fail), "moveTo",
             newName === undefined ? [this.fullPath, parent && parent.fullPath] : [this.fullPath, parent && parent.fullPath, newName]);
    };
    Entry.prototype.toURL = function () { return "file://" + encodeURI(this.fullPath); };

    function DirectoryEntry(name, fullPath) { Entry.call(this, false, true, name, fullPath); }
    DirectoryEntry.prototype = Object.create(Entry.prototype);
    DirectoryEntry.prototype.createReader = function () { return new DirectoryReader(this.fullPath); };
    DirectoryEntry.prototype.getDirectory = function (path, options, ok, fail) {
        exec(function (e) { ok && ok(toEntry(e)); }, failWith(fail), "getDirectory", [this.fullPath, path, options || null]);
    };
    DirectoryEntry.prototype.getFile = function (path, options, ok, fail) {
        exec(function (e) { ok && ok(toEntry(e)); }, failWith(fail), "getFile", [this.fullPath, path, options || null]);
    };
    DirectoryEntry.prototype.removeRecursively = function (ok, fail) {
        exec(ok, failWith(fail), "removeRecursively", [this.fullPath]);
    };

    function DirectoryReader(fullPath) { this.fullPath = fullPath; }
    DirectoryReader.prototype.readEntries = function (ok, fail) {
        exec(function (list) { ok && ok(list.map(toEntry)); }, failWith(fail), "readEntries", [this.fullPath]);
    };

    function FileEntry(name, fullPath) { Entry.call(this, true, false, name, fullPath); }
    FileEntry.prototype = Object.create(Entry.prototype);
    FileEntry.prototype.file = function (ok, fail) {
        exec(function (m) {
            ok && ok({ name: m.name, fullPath: m.fullPath, type: m.type, size: m.size,
                       lastModifiedDate: new Date(m.lastModifiedDate) });
        }, failWith(fail), "getFileMetadata", [this.fullPath]);
    };
    FileEntry.prototype.createWriter = function (ok, fail) {
        var self = this;
        this.file(function (f) { ok && ok(new FileWriter(self.fullPath, f.size)); }, fail);
    };

    function FileReader() { this.result = null; this.error = null; this.readyState = 0; }
    FileReader.prototype._read = function (action, file) {
        var self = this;
        this.readyState = 1;
        exec(function (r) {
            self.readyState = 2;
            self.result = action === "readAsText" ? decodeURIComponent(r) : r;
            self.onload && self.onload({ target: self });
            self.onloadend && self.onloadend({ target: self });
        }, function (code) {
            self.readyState = 2;
            self.error = new FileError(code);
            self.onerror && self.onerror({ target: self });
            self.onloadend && self.onloadend({ target: self });
        }, action, [file.fullPath || file]);
    };
    FileReader.prototype.readAsText = function (file) { this._read("readAsText", file); };
    FileReader.prototype.readAsDataURL = function (file) { this._read("readAsDataURL", file); };

    function FileWriter(fullPath, length) {
        this.fullPath = fullPath; this.length = length || 0; this.position = 0; this.error = null;
    }
    FileWriter.prototype._done = function (ok) {
        var self = this;
        return ok ? function () { self.onwrite && self.onwrite({ target: self }); self.onwriteend && self.onwriteend({ target: self }); }
                  : function (code) { self.error = new FileError(code); self.onerror && self.onerror({ target: self }); self.onwriteend && self.onwriteend({ target: self }); };
    };
    FileWriter.prototype.seek = function (offset) {
        this.position = offset < 0 ? Math.max(this.length + offset, 0) : Math.min(offset, this.length);
    };
    FileWriter.prototype.write = function (text) {
        var self = this, onwrite = this._done(true);
        exec(function (bytes) { self.position += bytes; self.length = Math.max(self.length, self.position); onwrite(); },
             this._done(false), "write", [this.fullPath, text, this.position]);
    };
    FileWriter.prototype.truncate = function (size) {
        var self = this, onwrite = this._done(true);
        exec(function (length) { self.length = length; self.position = Math.min(self.position, length); onwrite(); },
             this._done(false), "truncate", [this.fullPath, size]);
    };

    var LocalFileSystem = { TEMPORARY: 0, PERSISTENT: 1 };
    function requestFileSystem(type, size, ok, fail) {
        exec(function (fs) { ok && ok({ name: fs.name, root: toEntry(fs.root) }); }, failWith(fail),
             "requestFileSystem", [type, size]);
    }
    function resolveLocalFileSystemURI(uri, ok, fail) {
        exec(function (e) { ok && ok(toEntry(e)); }, failWith(fail), "resolveLocalFileSystemURI", [uri]);
    }

    window.FileError = FileError;
    window.LocalFileSystem = LocalFileSystem;
    window.DirectoryEntry = DirectoryEntry;
    window.FileEntry = FileEntry;
    window.FileReader = FileReader;
    window.FileWriter = FileWriter;
    window.requestFileSystem = requestFileSystem;
    window.resolveLocalFileSystemURI = resolveLocalFileSystemURI;
})();
