// navigator.notification: native message dialogs and vibration through the "Notification" service.
(function () {
    'use strict';

    function textOrNull(value) {
        return value === undefined || value === null ? null : String(value);
    }

    // Button labels travel as one comma-separated text; an array is joined for convenience.
    function labelsOrNull(labels) {
        if (labels === undefined || labels === null) {
            return null;
        }
        return Array.isArray(labels) ? labels.map(String).join(',') : String(labels);
    }

    function callbackOrNull(callback) {
        return typeof callback === 'function' ? callback : null;
    }

    var notification = {
        // completeCallback(buttonIndex) runs when the dialog is closed; buttonIndex is one-based.
        alert: function (message, completeCallback, title, buttonName) {
            varnel.exec(callbackOrNull(completeCallback), null, 'Notification', 'alert',
                [textOrNull(message), textOrNull(title), labelsOrNull(buttonName)]);
        },

        // resultCallback(buttonIndex): 1 for the first label, 2 for the second, and so on.
        confirm: function (message, resultCallback, title, buttonLabels) {
            varnel.exec(callbackOrNull(resultCallback), null, 'Notification', 'confirm',
                [textOrNull(message), textOrNull(title), labelsOrNull(buttonLabels)]);
        },

        // The native side takes no duration; it never answers.
        vibrate: function () {
            varnel.exec(null, null, 'Notification', 'vibrate', []);
        }
    };

    navigator.notification = notification;
})();
