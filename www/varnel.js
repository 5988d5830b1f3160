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
        channel.join(function () {
            channel.onDeviceReady.fire();
            varnel.fireDocumentEvent('deviceready');
        }, [channel.onNativeReady, channel.onDOMContentLoaded]);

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

/* ==== Plugin: SplashScreen (service "SplashScreen") ====================================== */
varnel.define('varnel/plugin/splashscreen', function (require, exports) {
    exports.show = function () { varnel.exec(null, null, 'SplashScreen', 'show', []); };
    exports.hide = function () { varnel.exec(null, null, 'SplashScreen', 'hide', []); };
});
varnel.splashscreen = varnel.require('varnel/plugin/splashscreen');
