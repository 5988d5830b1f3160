// window.device: the device's model, system version, installation identifier, name and the
// framework version, filled from the native "Device" service when the page becomes ready.
(function () {
    'use strict';

    function Device() {
        this.available = false;
        this.platform = null;
        this.version = null;
        this.uuid = null;
        this.name = null;
        this.varnel = null;
    }

    // Asks the native side again; success receives the info object, fail an error text.
    Device.prototype.getInfo = function (success, fail) {
        if (typeof success !== 'function') {
            throw new TypeError('device.getInfo: success callback must be a function');
        }
        varnel.exec(success, fail, 'Device', 'getDeviceInfo', []);
    };

    Device.prototype.fill = function (info) {
        this.platform = info.platform;
        this.version = info.version;
        this.uuid = info.uuid;
        this.name = info.name;
        this.varnel = info.varnel;
        this.available = true;
    };

    var device = new Device();
    window.device = device;

    document.addEventListener('deviceready', function () {
        device.getInfo(function (info) {
            device.fill(info);
        }, function (error) {
            device.available = false;
            if (window.console) {
                console.error('[ERROR] Error initializing device info: ' + error);
            }
        });
    }, false);
})();
