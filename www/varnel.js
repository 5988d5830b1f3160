/*
 * varnel.js: the page side of the Varnel bridge.
 *
 * The core (modules, exec, channels, events, callbacks) comes first. Each plugin's page-facing
 * API follows in its own section at the end of the file, one section per plugin; add a new
 * plugin by appending a section of the same shape.
 */
(function (global) {
    'use strict';

    if (global.varnel && global.varnel.require) {
        return;
    }

    // ---- Modules -------------------------------------------------------------------------

    var factories = {};
    var modules = {};

    function define(id, factory) {
        if (factories[id]) {
            throw new Error('varnel: module "' + id + '" is already defined');
        }
        factories[id] = factory;
    }

    function require(id) {
        if (modules[id]) {
            return modules[id].exports;
        }
        var factory = factories[id];
        if (!factory) {
            throw new Error('varnel: module "' + id + '" is not defined');
        }
        var module = { id: id, exports: {} };
        modules[id] = module;
        factory(require, module.exports, module);
        return module.exports;
    }

    var varnel = global.varnel = { define: define, require: require };

    // ---- Channels ------------------------------------------------------------------------

    define('varnel/channel', function (require, exports) {
        // A channel calls its subscribers on every fire. A sticky channel remembers that it
        // fired and calls later subscribers at once.
        function Channel(name, sticky) {
            this.name = name;
            this.sticky = !!sticky;
            this.fired = false;
            this.lastArguments = null;
            this.handlers = [];
        }
        Channel.prototype.subscribe = function (handler) {
            if (typeof handler !== 'function') {
                throw new Error('varnel: a channel handler must be a function');
            }
            if (this.sticky && this.fired) {
                handler.apply(null, this.lastArguments);
                return;
            }
            this.handlers.push(handler);
        };
        Channel.prototype.subscribeOnce = function (handler) {
            var channel = this;
            function once() {
                channel.unsubscribe(once);
                handler.apply(null, arguments);
            }
            this.subscribe(once);
        };
        Channel.prototype.unsubscribe = function (handler) {
            var index = this.handlers.indexOf(handler);
            if (index >= 0) {
                this.handlers.splice(index, 1);
            }
        };
        Channel.prototype.fire = function () {
            var args = Array.prototype.slice.call(arguments);
            if (this.sticky) {
                if (this.fired) {
                    return;
                }
                this.fired = true;
                this.lastArguments = args;
            }
            var handlers = this.handlers.slice();
            if (this.sticky) {
                this.handlers = [];
            }
            for (var i = 0; i < handlers.length; i++) {
                try {
                    handlers[i].apply(null, args);
                } catch (e) {
                    console.error('varnel: error in a ' + this.name + ' handler: ' + (e && e.stack || e));
                }
            }
        };

        exports.create = function (name) { return new Channel(name, false); };
        exports.createSticky = function (name) { return new Channel(name, true); };
        // Calls handler once every one of the sticky channels has fired.
        exports.join = function (handler, channels) {
            var remaining = channels.length;
            function arrived() {
                if (--remaining === 0) {
                    handler();
                }
            }
            if (remaining === 0) {
                handler();
            }
            channels.forEach(function (channel) { channel.subscribe(arrived); });
        };

        exports.onNativeReady = exports.createSticky('onNativeReady');
        exports.onDOMContentLoaded = exports.createSticky('onDOMContentLoaded');
        exports.onDeviceReady = exports.createSticky('onDeviceReady');

        // deviceready waits for these sticky channels. A plugin section whose page state must be
        // in place before deviceready (window.device) adds its own with waitForInitialization
        // while this script runs, and fires it when the state is there.
        var prerequisites = [exports.onNativeReady, exports.onDOMContentLoaded];
        var joined = false;
        exports.waitForInitialization = function (name) {
            if (joined) {
                throw new Error('varnel: ' + name + ' was added after deviceready was scheduled');
            }
            var initialized = exports.createSticky(name);
            prerequisites.push(initialized);
            return initialized;
        };
        exports.deviceReadyPrerequisites = function () {
            joined = true;
            return prerequisites.slice();
        };
    });

    // ---- Events --------------------------------------------------------------------------

    function makeEvent(type, data) {
        var event = document.createEvent('Events');
        event.initEvent(type, false, false);
        if (data) {
            for (var key in data) {
                if (Object.prototype.hasOwnProperty.call(data, key)) {
                    event[key] = data[key];
                }
            }
        }
        return event;
    }

    function fireEvent(target, type, data, synchronously) {
        var dispatch = function () { target.dispatchEvent(makeEvent(type, data)); };
        if (synchronously) {
            dispatch();
        } else {
            setTimeout(dispatch, 0);
        }
    }

    // Fires a document event. With bNoDetach the listeners run before this returns, so that
    // what they queue travels back with the native line that fired the event.
    varnel.fireDocumentEvent = function (type, data, bNoDetach) {
        fireEvent(document, type, data, bNoDetach || type === 'deviceready');
    };
    varnel.fireWindowEvent = function (type, data) {
        fireEvent(global, type, data, true);
    };

    // ---- Results and callbacks -----------------------------------------------------------

    var status = varnel.status = {
        NO_RESULT: 0, OK: 1, CLASS_NOT_FOUND_EXCEPTION: 2, ILLEGAL_ACCESS_EXCEPTION: 3,
        INSTANTIATION_EXCEPTION: 4, MALFORMED_URL_EXCEPTION: 5, IO_EXCEPTION: 6,
        INVALID_ACTION: 7, JSON_EXCEPTION: 8, ERROR: 9
    };

    var callbacks = {};
    var nextCallbackNumber = Math.floor(Math.random() * 1000000000);

    function settleCallback(callbackId, result, succeeded) {
        var entry = callbacks[callbackId];
        if (!entry) {
            return;
        }
        var keep = !!result.keepCallback;
        entry.kept = keep;
        if (!keep) {
            delete callbacks[callbackId];
        }
        try {
            if (succeeded && result.status === status.OK && entry.success) {
                entry.success(result.message);
            } else if (!succeeded && entry.fail) {
                entry.fail(result.message);
            }
        } catch (e) {
            console.error('varnel: error in callback ' + callbackId + ': ' + (e && e.stack || e));
        }
    }

    // result: {status, message, keepCallback}
    varnel.callbackSuccess = function (callbackId, result) {
        settleCallback(callbackId, result || {}, true);
    };
    varnel.callbackError = function (callbackId, result) {
        settleCallback(callbackId, result || {}, false);
    };

    // ---- Exec ----------------------------------------------------------------------------

    define('varnel/exec', function (require, exports) {
        var channel = require('varnel/channel');

        // How queued commands are signalled to native code: an exec request carrying the batch
        // in its "cmds" header when it fits, an exec request asking native code to fetch the
        // batch, or a "qix" URL loaded in a hidden frame (which always fetches).
        var modes = exports.jsToNativeModes = { XHR_WITH_PAYLOAD: 0, XHR_NO_PAYLOAD: 1, QIX_URL: 2 };
        var mode = modes.XHR_WITH_PAYLOAD;
        var maxHeaderBatchLength = 4096;

        var queue = [];           // JSON texts of the queued commands, oldest first
        var inNativeLine = 0;     // depth of native lines being evaluated right now
        var signalScheduled = false;
        var fetchPending = false;
        var requestNumber = 0;
        var qixFrame = null;

        function nativeReady() {
            return channel.onNativeReady.fired;
        }

        function takeBatch() {
            fetchPending = false;
            if (queue.length === 0) {
                return '';
            }
            var batch = '[' + queue.join(',') + ']';
            queue = [];
            return batch;
        }

        function canTravelInHeader(batch) {
            return batch.length <= maxHeaderBatchLength && /^[\x20-\x7e]*$/.test(batch);
        }

        function sendExecRequest(batch) {
            var request = new XMLHttpRequest();
            request.open('GET', '/!qix_exec', true);
            request.setRequestHeader('vc', String(varnel.iOSVCAddr));
            request.setRequestHeader('rc', String(++requestNumber));
            if (batch) {
                request.setRequestHeader('cmds', batch);
            }
            request.send(null);
        }

        function loadQixUrl() {
            if (!qixFrame || !qixFrame.parentNode) {
                qixFrame = document.createElement('iframe');
                qixFrame.style.display = 'none';
                (document.body || document.documentElement).appendChild(qixFrame);
            }
            qixFrame.src = 'qix://ready/' + (++requestNumber);
        }

        function signalNative() {
            signalScheduled = false;
            if (queue.length === 0 || !nativeReady() || inNativeLine > 0) {
                return;
            }
            if (mode === modes.XHR_WITH_PAYLOAD) {
                var batch = '[' + queue.join(',') + ']';
                if (canTravelInHeader(batch)) {
                    queue = [];
                    sendExecRequest(batch);
                    return;
                }
            }
            if (fetchPending) {
                return;
            }
            fetchPending = true;
            if (mode === modes.QIX_URL) {
                loadQixUrl();
            } else {
                sendExecRequest('');
            }
        }

        function scheduleSignal() {
            if (signalScheduled) {
                return;
            }
            signalScheduled = true;
            Promise.resolve().then(signalNative);
        }

        // Queues a command for service.action(args). success gets the message of an OK result,
        // fail the message of an error result.
        function exec(success, fail, service, action, args) {
            args = args === undefined || args === null ? [] : args;
            if (!Array.isArray(args)) {
                args = [args];
            }
            var callbackId = null;
            if (typeof success === 'function' || typeof fail === 'function') {
                callbackId = service + (nextCallbackNumber++);
                callbacks[callbackId] = { success: success, fail: fail, kept: false };
            }
            queue.push(JSON.stringify([callbackId, service, action, args]));
            if (inNativeLine === 0) {
                scheduleSignal();
            }
            return callbackId;
        }

        exports.exec = exec;
        exports.setJsToNativeBridgeMode = function (newMode) {
            mode = newMode;
            fetchPending = false;
        };
        exports.jsToNativeBridgeMode = function () { return mode; };

        // Native code: the queued batch as JSON text, or empty text.
        exports.nativeFetchMessages = function () {
            return takeBatch();
        };

        // Native code: runs func, then answers the commands queued meanwhile.
        exports.nativeEvalAndFetch = function (func) {
            inNativeLine++;
            try {
                func();
            } catch (e) {
                console.error('varnel: error in a native line: ' + (e && e.stack || e));
            } finally {
                inNativeLine--;
            }
            var batch = takeBatch();
            if (inNativeLine === 0 && queue.length > 0) {
                scheduleSignal();
            }
            return batch;
        };

        // Native code: delivers one result to its callback.
        exports.nativeCallback = function (callbackId, resultStatus, message, keepCallback) {
            return exports.nativeEvalAndFetch(function () {
                var result = { status: resultStatus, message: message, keepCallback: !!keepCallback };
                var succeeded = resultStatus === status.OK || resultStatus === status.NO_RESULT;
                settleCallback(callbackId, result, succeeded);
            });
        };

        exports.pendingCommandCount = function () { return queue.length; };

        channel.onNativeReady.subscribe(scheduleSignal);
    });

    varnel.exec = function (success, fail, service, action, args) {
        return require('varnel/exec').exec(success, fail, service, action, args);
    };

    // True once native code is ready and no command waits for a single answer.
    varnel.isIdle = function () {
        if (!require('varnel/channel').onNativeReady.fired || require('varnel/exec').pendingCommandCount() > 0) {
            return false;
        }
        for (var id in callbacks) {
            if (Object.prototype.hasOwnProperty.call(callbacks, id) && !callbacks[id].kept) {
                return false;
            }
        }
        return true;
    };

    // ---- Start-up ------------------------------------------------------------------------

    (function () {
        var channel = require('varnel/channel');
        // Joined after this whole script has run, so that every plugin section has added what
        // deviceready must wait for.
        Promise.resolve().then(function () {
            channel.join(function () {
                channel.onDeviceReady.fire();
                varnel.fireDocumentEvent('deviceready');
            }, channel.deviceReadyPrerequisites());
        });

        if (document.readyState === 'loading') {
            document.addEventListener('DOMContentLoaded', function () { channel.onDOMContentLoaded.fire(); });
        } else {
            channel.onDOMContentLoaded.fire();
        }
        // The native-ready line ran before this script (it could not reach the channel then).
        if (global._nativeReady) {
            channel.onNativeReady.fire();
        }
    })();
})(window);

/* ==== Plugin: Echo (service "Echo") ====================================================== */
varnel.define('varnel/plugin/echo', function (require, exports) {
    // Answers the message back; async answers on a later turn of the native run loop.
    exports.echo = function (message, success, fail, async) {
        varnel.exec(success, fail, 'Echo', async ? 'echoAsync' : 'echo', [message]);
    };
});
varnel.echo = varnel.require('varnel/plugin/echo').echo;

/* ==== Plugin: Logger (service "Logger") ================================================== */
varnel.define('varnel/plugin/logger', function (require, exports) {
    function send(level) {
        return function (message) {
            varnel.exec(null, null, 'Logger', 'logLevel', [level, String(message)]);
        };
    }
    exports.log = send('LOG');
    exports.warn = send('WARN');
    exports.error = send('ERROR');
});
varnel.logger = varnel.require('varnel/plugin/logger');

/* ==== Plugin: Debug Console (service "Debug Console") ==================================== */
varnel.define('varnel/plugin/debugconsole', function (require, exports) {
    exports.log = function (message, level) {
        varnel.exec(null, null, 'Debug Console', 'log', [String(message), { logLevel: level || 'INFO' }]);
    };
});
varnel.debugConsole = varnel.require('varnel/plugin/debugconsole');

/* ==== Plugin: Device (service "Device") ================================================== */
varnel.define('varnel/plugin/device', function (require, exports) {
    // What the page knows about the device; filled from getDeviceInfo before deviceready.
    function Device() {
        this.available = false;
        this.platform = null;
        this.version = null;
        this.uuid = null;
        this.name = null;
        this.varnel = null;
    }

    // Asks the native side again: success({platform, version, uuid, name, varnel}).
    Device.prototype.getInfo = function (success, fail) {
        if (typeof success !== 'function') {
            throw new TypeError('device.getInfo: success callback must be a function');
        }
        varnel.exec(success, fail, 'Device', 'getDeviceInfo', []);
    };

    Device.prototype.fill = function (info) {
        info = info || {};
        this.platform = info.platform;
        this.version = info.version;
        this.uuid = info.uuid;
        this.name = info.name;
        this.varnel = info.varnel;
        this.available = true;
    };

    exports.Device = Device;
    exports.device = new Device();

    // How long deviceready waits for a Device service that never answers (one that the
    // bundle's Varnel.plist does not map): the answer normally takes milliseconds.
    exports.answerBoundMilliseconds = 10000;
});
(function () {
    var channel = varnel.require('varnel/channel');
    var plugin = varnel.require('varnel/plugin/device');
    var device = window.device = plugin.device;
    var infoReady = channel.waitForInitialization('onVarnelInfoReady');

    channel.onNativeReady.subscribe(function () {
        var bound = setTimeout(function () {
            console.error('varnel: the Device service did not answer; is "Device" mapped in Varnel.plist?');
            infoReady.fire();
        }, plugin.answerBoundMilliseconds);
        device.getInfo(function (info) {
            clearTimeout(bound);
            device.fill(info);
            infoReady.fire();
        }, function (error) {
            clearTimeout(bound);
            console.error('varnel: error initializing device info: ' + JSON.stringify(error));
            infoReady.fire();
        });
    });
})();

/* ==== Plugin: Notification (service "Notification") ====================================== */
varnel.define('varnel/plugin/notification', function (require, exports) {
    function textOrNull(value) {
        return value === undefined || value === null ? null : String(value);
    }

    // Button labels travel as one comma-separated text; an array is joined for convenience.
    // null lets the native side use its default labels.
    function labelsOrNull(labels) {
        if (labels === undefined || labels === null) {
            return null;
        }
        return Array.isArray(labels) ? labels.map(String).join(',') : String(labels);
    }

    function callbackOrNull(callback) {
        return typeof callback === 'function' ? callback : null;
    }

    // completeCallback(buttonIndex) runs when the dialog closes; buttonIndex is one-based.
    // Default title "Alert", default button "OK".
    exports.alert = function (message, completeCallback, title, buttonName) {
        varnel.exec(callbackOrNull(completeCallback), null, 'Notification', 'alert',
            [textOrNull(message), textOrNull(title), labelsOrNull(buttonName)]);
    };

    // resultCallback(buttonIndex): 1 for the first label, 2 for the second, and so on.
    // Default title "Confirm", default buttons "OK,Cancel".
    exports.confirm = function (message, resultCallback, title, buttonLabels) {
        varnel.exec(callbackOrNull(resultCallback), null, 'Notification', 'confirm',
            [textOrNull(message), textOrNull(title), labelsOrNull(buttonLabels)]);
    };

    // Takes no duration and never answers.
    exports.vibrate = function () {
        varnel.exec(null, null, 'Notification', 'vibrate', []);
    };
});
navigator.notification = varnel.require('varnel/plugin/notification');

/* ==== Plugin: Globalization (service "Globalization") ==================================== */
varnel.define('varnel/plugin/globalization', function (require, exports) {
    // Every call answers once: success(result) or fail({code, message}), code one of
    // GlobalizationError. Dates travel as milliseconds since 1970-01-01 00:00 UTC.
    function call(action, args, success, fail) {
        if (typeof success !== 'function') {
            throw new TypeError('navigator.globalization.' + action + ': success callback must be a function');
        }
        varnel.exec(success, typeof fail === 'function' ? fail : null, 'Globalization', action, args);
    }

    function millisecondsOf(date) {
        return date instanceof Date ? date.getTime() : date;
    }

    exports.GlobalizationError = { UNKNOWN_ERROR: 0, FORMATTING_ERROR: 1, PARSING_ERROR: 2, PATTERN_ERROR: 3 };

    // success({value: "en-US"})
    exports.getPreferredLanguage = function (success, fail) {
        call('getPreferredLanguage', [], success, fail);
    };
    // success({value: "en_US"})
    exports.getLocaleName = function (success, fail) {
        call('getLocaleName', [], success, fail);
    };
    // options {formatLength: "short"|"medium"|"long"|"full", selector: "date"|"time"|"date and time"};
    // formatLength reaches the parts only together with selector. success({value: text})
    exports.dateToString = function (date, success, fail, options) {
        call('dateToString', [{ date: millisecondsOf(date), options: options || {} }], success, fail);
    };
    // success({year, month (0 for January), day, hour, minute, second, millisecond})
    exports.stringToDate = function (dateString, success, fail, options) {
        call('stringToDate', [{ dateString: dateString, options: options || {} }], success, fail);
    };
    // success({pattern, timezone, utc_offset, dst_offset})
    exports.getDatePattern = function (success, fail, options) {
        call('getDatePattern', [{ options: options || {} }], success, fail);
    };
    // options {type: "narrow"|"wide", item: "months"|"days"}; success({value: [names]})
    exports.getDateNames = function (success, fail, options) {
        call('getDateNames', [{ options: options || {} }], success, fail);
    };
    // success({dst: boolean})
    exports.isDayLightSavingsTime = function (date, success, fail) {
        call('isDayLightSavingsTime', [{ date: millisecondsOf(date) }], success, fail);
    };
    // success({value: 1..7}), 1 for Sunday
    exports.getFirstDayOfWeek = function (success, fail) {
        call('getFirstDayOfWeek', [], success, fail);
    };
    // options {type: "decimal"|"percent"|"currency"}; success({value: text})
    exports.numberToString = function (number, success, fail, options) {
        call('numberToString', [{ number: number, options: options || {} }], success, fail);
    };
    // success({value: number})
    exports.stringToNumber = function (numberString, success, fail, options) {
        call('stringToNumber', [{ numberString: numberString, options: options || {} }], success, fail);
    };
    // success({pattern, symbol, fraction, rounding, positive, negative, decimal, grouping})
    exports.getNumberPattern = function (success, fail, options) {
        call('getNumberPattern', [{ options: options || {} }], success, fail);
    };
    // currencyCode: ISO 4217 ("EUR"); success({pattern, code, fraction, rounding, decimal, grouping})
    exports.getCurrencyPattern = function (currencyCode, success, fail) {
        call('getCurrencyPattern', [{ currencyCode: currencyCode }], success, fail);
    };
});
navigator.globalization = varnel.require('varnel/plugin/globalization');

/* ==== Plugin: File (service "File") ====================================================== */
varnel.define('varnel/plugin/file', function (require, exports) {
    // A file system over the application's Documents (persistent) and tmp (temporary) folders.
    // Entries are named by full path; every call answers once, failures with a FileError.
    function exec(success, fail, action, args) {
        varnel.exec(success, fail, 'File', action, args);
    }

    function FileError(code, message) {
        this.code = code;
        if (message !== undefined) {
            this.message = message;
        }
    }
    FileError.NOT_FOUND_ERR = 1; FileError.SECURITY_ERR = 2; FileError.ABORT_ERR = 3;
    FileError.NOT_READABLE_ERR = 4; FileError.ENCODING_ERR = 5; FileError.NO_MODIFICATION_ALLOWED_ERR = 6;
    FileError.INVALID_STATE_ERR = 7; FileError.SYNTAX_ERR = 8; FileError.INVALID_MODIFICATION_ERR = 9;
    FileError.QUOTA_EXCEEDED_ERR = 10; FileError.TYPE_MISMATCH_ERR = 11; FileError.PATH_EXISTS_ERR = 12;

    // The native side answers a failure with a code; an argument it could not read comes back
    // as a text, which is a syntax error of the call.
    function toFileError(message) {
        if (typeof message === 'number') {
            return new FileError(message);
        }
        if (message && typeof message === 'object' && typeof message.code === 'number') {
            return new FileError(message.code, message.message);
        }
        return new FileError(FileError.SYNTAX_ERR, message === undefined ? undefined : String(message));
    }

    function failWith(callback) {
        return function (message) {
            if (typeof callback === 'function') {
                callback(toFileError(message));
            }
        };
    }

    function toEntry(entry) {
        return entry.isDirectory ? new DirectoryEntry(entry.name, entry.fullPath)
                                 : new FileEntry(entry.name, entry.fullPath);
    }

    function entryAnswer(success) {
        return function (entry) {
            if (typeof success === 'function') {
                success(toEntry(entry));
            }
        };
    }

    function Entry(isFile, isDirectory, name, fullPath) {
        this.isFile = isFile;
        this.isDirectory = isDirectory;
        this.name = name;
        this.fullPath = fullPath;
    }
    // success({modificationTime: Date})
    Entry.prototype.getMetadata = function (success, fail) {
        exec(function (milliseconds) {
            if (typeof success === 'function') {
                success({ modificationTime: new Date(milliseconds) });
            }
        }, failWith(fail), 'getMetadata', [this.fullPath]);
    };
    // metadata {"com.apple.MobileBackup": 1} keeps the entry out of backups; 0 lets it back in.
    Entry.prototype.setMetadata = function (success, fail, metadata) {
        exec(success, failWith(fail), 'setMetadata', [this.fullPath, metadata || {}]);
    };
    Entry.prototype.getParent = function (success, fail) {
        exec(entryAnswer(success), failWith(fail), 'getParent', [this.fullPath]);
    };
    Entry.prototype.remove = function (success, fail) {
        exec(success, failWith(fail), 'remove', [this.fullPath]);
    };
    function copyOrMove(action) {
        return function (parent, newName, success, fail) {
            var args = [this.fullPath, parent ? parent.fullPath : null];
            if (newName !== undefined && newName !== null) {
                args.push(String(newName));
            }
            exec(entryAnswer(success), failWith(fail), action, args);
        };
    }
    Entry.prototype.copyTo = copyOrMove('copyTo');
    Entry.prototype.moveTo = copyOrMove('moveTo');
    Entry.prototype.toURL = function () {
        return 'file://' + encodeURI(this.fullPath);
    };

    function DirectoryEntry(name, fullPath) {
        Entry.call(this, false, true, name, fullPath);
    }
    DirectoryEntry.prototype = Object.create(Entry.prototype);
    DirectoryEntry.prototype.constructor = DirectoryEntry;
    DirectoryEntry.prototype.createReader = function () {
        return new DirectoryReader(this.fullPath);
    };
    // options {create, exclusive}
    DirectoryEntry.prototype.getDirectory = function (path, options, success, fail) {
        exec(entryAnswer(success), failWith(fail), 'getDirectory', [this.fullPath, path, options || null]);
    };
    DirectoryEntry.prototype.getFile = function (path, options, success, fail) {
        exec(entryAnswer(success), failWith(fail), 'getFile', [this.fullPath, path, options || null]);
    };
    DirectoryEntry.prototype.removeRecursively = function (success, fail) {
        exec(success, failWith(fail), 'removeRecursively', [this.fullPath]);
    };

    function DirectoryReader(fullPath) {
        this.fullPath = fullPath;
    }
    // success([entries])
    DirectoryReader.prototype.readEntries = function (success, fail) {
        exec(function (entries) {
            if (typeof success === 'function') {
                success(entries.map(toEntry));
            }
        }, failWith(fail), 'readEntries', [this.fullPath]);
    };

    // What FileEntry.file() gives: the file's name, full path, size and modification date.
    function FileInfo(metadata) {
        this.name = metadata.name;
        this.fullPath = metadata.fullPath;
        this.type = metadata.type;
        this.size = metadata.size;
        this.lastModifiedDate = new Date(metadata.lastModifiedDate);
    }

    function FileEntry(name, fullPath) {
        Entry.call(this, true, false, name, fullPath);
    }
    FileEntry.prototype = Object.create(Entry.prototype);
    FileEntry.prototype.constructor = FileEntry;
    // success(FileInfo)
    FileEntry.prototype.file = function (success, fail) {
        exec(function (metadata) {
            if (typeof success === 'function') {
                success(new FileInfo(metadata));
            }
        }, failWith(fail), 'getFileMetadata', [this.fullPath]);
    };
    // success(FileWriter) positioned at the start of the file.
    FileEntry.prototype.createWriter = function (success, fail) {
        var fullPath = this.fullPath;
        this.file(function (info) {
            if (typeof success === 'function') {
                success(new FileWriter(fullPath, info.size));
            }
        }, fail);
    };

    function fire(target, handler, type) {
        if (typeof target[handler] === 'function') {
            try {
                target[handler]({ type: type, target: target });
            } catch (e) {
                console.error('varnel: error in ' + handler + ': ' + (e && e.stack || e));
            }
        }
    }

    // Reads a file of this file system (a FileEntry, a FileInfo or a full path) into result:
    // as text, or as a data URL. The browser's own FileReader, for Blobs, stays as it is.
    function FileReader() {
        this.readyState = FileReader.EMPTY;
        this.result = null;
        this.error = null;
        this.onloadstart = this.onload = this.onerror = this.onloadend = this.onabort = null;
        this._reading = 0;
    }
    FileReader.EMPTY = 0; FileReader.LOADING = 1; FileReader.DONE = 2;
    FileReader.prototype._read = function (action, file) {
        if (this.readyState === FileReader.LOADING) {
            throw new Error('FileReader: a read is in progress');
        }
        var self = this;
        var reading = ++this._reading;
        var fullPath = typeof file === 'string' ? file : file && file.fullPath;
        this.readyState = FileReader.LOADING;
        this.result = null;
        this.error = null;
        fire(this, 'onloadstart', 'loadstart');
        exec(function (answer) {
            if (reading !== self._reading) {
                return;
            }
            self.readyState = FileReader.DONE;
            // Text comes percent-escaped, so that any character survives the bridge.
            self.result = action === 'readAsText' ? decodeURIComponent(answer) : answer;
            fire(self, 'onload', 'load');
            fire(self, 'onloadend', 'loadend');
        }, function (message) {
            if (reading !== self._reading) {
                return;
            }
            self.readyState = FileReader.DONE;
            self.error = toFileError(message);
            fire(self, 'onerror', 'error');
            fire(self, 'onloadend', 'loadend');
        }, action, [fullPath]);
    };
    FileReader.prototype.readAsText = function (file) { this._read('readAsText', file); };
    FileReader.prototype.readAsDataURL = function (file) { this._read('readAsDataURL', file); };
    // The native read runs to its end; its answer is dropped.
    FileReader.prototype.abort = function () {
        if (this.readyState !== FileReader.LOADING) {
            return;
        }
        this._reading++;
        this.readyState = FileReader.DONE;
        this.result = null;
        this.error = new FileError(FileError.ABORT_ERR);
        fire(this, 'onabort', 'abort');
        fire(this, 'onloadend', 'loadend');
    };

    // Writes text (as UTF-8) at position; the file keeps its first position bytes and the
    // text follows them, anything after is cut off. position and length count bytes.
    function FileWriter(fullPath, length) {
        this.fullPath = fullPath;
        this.length = length || 0;
        this.position = 0;
        this.readyState = FileWriter.INIT;
        this.error = null;
        this.onwritestart = this.onwrite = this.onerror = this.onwriteend = null;
    }
    FileWriter.INIT = 0; FileWriter.WRITING = 1; FileWriter.DONE = 2;
    FileWriter.prototype._start = function () {
        if (this.readyState === FileWriter.WRITING) {
            throw new Error('FileWriter: a write is in progress');
        }
        this.readyState = FileWriter.WRITING;
        this.error = null;
        fire(this, 'onwritestart', 'writestart');
    };
    FileWriter.prototype._finish = function (message) {
        this.readyState = FileWriter.DONE;
        if (message === undefined) {
            fire(this, 'onwrite', 'write');
        } else {
            this.error = toFileError(message);
            fire(this, 'onerror', 'error');
        }
        fire(this, 'onwriteend', 'writeend');
    };
    // A negative offset counts from the end; the position stays within the file.
    FileWriter.prototype.seek = function (offset) {
        offset = Math.floor(Number(offset)) || 0;
        this.position = offset < 0 ? Math.max(this.length + offset, 0) : Math.min(offset, this.length);
    };
    FileWriter.prototype.write = function (text) {
        if (typeof text !== 'string') {
            throw new TypeError('FileWriter.write: text must be a string');
        }
        this._start();
        var self = this;
        exec(function (bytesWritten) {
            self.position += bytesWritten;
            self.length = self.position;
            self._finish();
        }, function (message) { self._finish(message); }, 'write', [this.fullPath, text, this.position]);
    };
    FileWriter.prototype.truncate = function (size) {
        this._start();
        var self = this;
        exec(function (length) {
            self.length = length;
            self.position = Math.min(self.position, length);
            self._finish();
        }, function (message) { self._finish(message); }, 'truncate', [this.fullPath, Math.max(0, Math.floor(Number(size)) || 0)]);
    };

    var LocalFileSystem = { TEMPORARY: 0, PERSISTENT: 1 };

    // success({name: "persistent"|"temporary", root: DirectoryEntry})
    function requestFileSystem(type, size, success, fail) {
        exec(function (fileSystem) {
            if (typeof success === 'function') {
                success({ name: fileSystem.name, root: toEntry(fileSystem.root) });
            }
        }, failWith(fail), 'requestFileSystem', [type, size || 0]);
    }
    function resolveLocalFileSystemURI(uri, success, fail) {
        exec(entryAnswer(success), failWith(fail), 'resolveLocalFileSystemURI', [uri]);
    }

    exports.FileError = FileError;
    exports.LocalFileSystem = LocalFileSystem;
    exports.Entry = Entry;
    exports.DirectoryEntry = DirectoryEntry;
    exports.DirectoryReader = DirectoryReader;
    exports.FileEntry = FileEntry;
    exports.FileInfo = FileInfo;
    exports.FileReader = FileReader;
    exports.FileWriter = FileWriter;
    exports.requestFileSystem = requestFileSystem;
    exports.resolveLocalFileSystemURI = resolveLocalFileSystemURI;
});
(function (global) {
    var file = varnel.file = varnel.require('varnel/plugin/file');
    // Globals for the names the browser does not have itself. FileReader (and File) stay the
    // browser's; ours is varnel.file.FileReader.
    ['FileError', 'LocalFileSystem', 'DirectoryEntry', 'DirectoryReader', 'FileEntry', 'FileWriter',
     'requestFileSystem', 'resolveLocalFileSystemURI'].forEach(function (name) {
        if (!(name in global)) {
            global[name] = file[name];
        }
    });
})(window);
/* ==== Plugin: SplashScreen (service "SplashScreen") ====================================== */
varnel.define('varnel/plugin/splashscreen', function (require, exports) {
    exports.show = function () { varnel.exec(null, null, 'SplashScreen', 'show', []); };
    exports.hide = function () { varnel.exec(null, null, 'SplashScreen', 'hide', []); };
});
varnel.splashscreen = varnel.require('varnel/plugin/splashscreen');
