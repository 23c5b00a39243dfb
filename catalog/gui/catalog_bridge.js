// window.external of the catalog pages. The browser runs this at the creation of each
// top-level document, before the page's own scripts, with `values` holding the
// catalog origin and the current DeviceName and SoftConfig texts, so that even an
// inline script read during parsing gets them synchronously. Calls into the program
// go over the web channel (QWebChannel of qwebchannel.js, wrapped around this text);
// calls made before the channel is up wait for it. Nothing is defined in a document
// of another origin, and the channel's transport is taken away from it.
function slabkitCatalogBridge(values) {
    "use strict";
    if (window.top !== window) return;
    if (location.origin !== values.origin) {
        try {
            delete window.qt;
        } catch (e) {
        }
        return;
    }

    var deviceName = values.deviceName;
    var softConfig = values.softConfig;
    var program = null;
    var waiting = [];

    function text(value) {
        return value === undefined || value === null ? null : String(value);
    }
    function plain(value) {
        return typeof value === "number" || typeof value === "string" ? value : text(value);
    }
    // Resolves when the program ran the member; rejects with its reason.
    function call(member, args) {
        return new Promise(function (resolve, reject) {
            function send() {
                program.call(member, args, function (error) {
                    if (error) reject(new Error(error));
                    else resolve();
                });
            }
            if (program) send();
            else waiting.push(send);
        });
    }

    var external = {};
    Object.defineProperties(external, {
        AddROM: {
            enumerable: true,
            value: function AddROM(id, title, description, url, category) {
                var args = Array.prototype.slice.call(arguments).map(function (value, index) {
                    return index >= 1 && index <= 3 ? text(value) : plain(value);
                });
                return call("AddROM", args);
            }
        },
        DeviceName: {
            enumerable: true,
            get: function () {
                return deviceName;
            },
            set: function (ignored) {
            }
        },
        SoftConfig: {
            enumerable: true,
            get: function () {
                return softConfig;
            }
        },
        openUrl: {
            enumerable: true,
            value: function openUrl(url) {
                return call("openUrl", Array.prototype.slice.call(arguments).map(text));
            }
        }
    });
    Object.defineProperty(window, "external",
                          {value: external, configurable: true, enumerable: true, writable: true});

    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) return;
    new QWebChannel(transport, function (channel) {
        var object = channel.objects.slabkitCatalog;
        object.valuesChanged.connect(function (name, config, tellPage) {
            deviceName = name;
            softConfig = config;
            if (tellPage && typeof window.updateDeviceName === "function") {
                try {
                    window.updateDeviceName(false);
                } catch (e) {
                }
            }
        });
        object.values(function (current) {
            deviceName = current.deviceName;
            softConfig = current.softConfig;
            program = object;
            waiting.splice(0).forEach(function (send) {
                send();
            });
        });
    });
}
