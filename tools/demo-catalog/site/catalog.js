// The demo catalog's page script, used the way a real catalog uses the program's
// window.external: DeviceName and SoftConfig are read while the page is parsed,
// AddROM queues an item (with its category; the four-argument form stays as the
// fallback for clients whose AddROM takes no category), openUrl opens help pages in
// the user's browser, and updateDeviceName(false) is called by the program when it
// has read a tablet's model.
var demo = (function () {
  "use strict";
  var external = window.external;
  var bridge = !!external && typeof external.AddROM === "function";

  function deviceName() {
    return bridge ? external.DeviceName : "";
  }
  // SoftConfig is a script object literal: {v:"1.0.17.5",d:12060415}.
  function softConfig() {
    var match = /v:"([^"]*)",d:(\d+)/.exec(bridge ? external.SoftConfig : "");
    return match ? {version: match[1], hour: match[2]} : null;
  }
  function queue(item) {
    var call = function () {
      return external.AddROM(item.id, item.title, item.about, item.url, item.category);
    };
    // A client without categories refuses five arguments: queue it with four.
    return Promise.resolve()
        .then(call)
        .catch(function (error) {
          if (!/arguments/.test(String(error && error.message))) throw error;
          return external.AddROM(item.id, item.title, item.about, item.url);
        });
  }
  function icon(item) {
    return '<svg viewBox="0 0 48 48"><rect x="2" y="2" width="44" height="44" rx="10" fill="' +
           item.color + '"/><text x="24" y="32" font-size="22" text-anchor="middle" fill="#fff" ' +
           'font-family="WenQuanYi Micro Hei, sans-serif">' + item.letter + '</text></svg>';
  }
  function escape(text) {
    return String(text).replace(/[&<>"]/g, function (c) {
      return {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;"}[c];
    });
  }
  // Absolute address of a file on this server.
  function fileUrl(path) {
    return location.protocol + "//" + location.host + path;
  }

  function showDevice() {
    var slot = document.getElementById("device");
    if (slot) slot.innerHTML = "当前设备：<b>" + escape(deviceName() || "未连接设备") + "</b>";
    var name = deviceName();
    var tags = document.querySelectorAll("[data-model]");
    for (var i = 0; i < tags.length; ++i) {
      var fits = name && name.indexOf(tags[i].getAttribute("data-model")) >= 0;
      tags[i].className = fits ? "tag fit" : "tag";
      tags[i].textContent = fits ? "适用于您的设备" : "适用于" + tags[i].getAttribute("data-model");
    }
  }

  function render(items) {
    var list = document.getElementById("list");
    list.innerHTML = items.map(function (item, index) {
      var tag = item.model ? '<span data-model="' + escape(item.model) + '"></span>' : "";
      return '<div class="item">' + icon(item) + '<div class="text"><div class="title">' +
             escape(item.title) + tag + '</div><div class="meta">' + escape(item.meta) +
             '</div><div class="about">' + escape(item.about) + '</div></div>' +
             '<button data-index="' + index + '"' + (bridge ? "" : " disabled") + '>下载</button></div>';
    }).join("");
    list.addEventListener("click", function (event) {
      var button = event.target.closest("button");
      if (!button || button.disabled) return;
      var item = items[Number(button.getAttribute("data-index"))];
      item.url = fileUrl(item.path);
      button.disabled = true;
      button.textContent = "正在添加…";
      queue(item).then(function () {
        button.className = "done";
        button.textContent = "已加入下载";
        setTimeout(function () {
          button.disabled = false;
          button.className = "";
          button.textContent = "重新下载";
        }, 3000);
      }, function (error) {
        button.disabled = false;
        button.className = "failed";
        button.textContent = "添加失败";
        button.title = error && error.message ? error.message : "";
      });
    });
    showDevice();
  }

  function footer() {
    var config = softConfig();
    var foot = document.getElementById("foot");
    if (!foot) return;
    var stamp = config ? "客户端 " + config.version + " · 目录时间 20" + config.hour.slice(0, 2) + "-" +
                         config.hour.slice(2, 4) + "-" + config.hour.slice(4, 6) + " " +
                         config.hour.slice(6, 8) + ":00"
                       : "请在晴川宝盒中打开本页面";
    foot.innerHTML = "<span>" + escape(stamp) + "</span>" +
                     '<a id="help">如何打开USB调试模式？</a>';
    document.getElementById("help").addEventListener("click", function () {
      if (bridge) external.openUrl(fileUrl("/usb.shtml"));
      else location.href = "/usb.shtml";
    });
  }

  if (!bridge) {
    document.addEventListener("DOMContentLoaded", function () {
      var note = document.getElementById("notice");
      if (note) {
        note.style.display = "block";
        note.textContent = "本页面是晴川宝盒的演示目录，请在晴川宝盒中打开以下载。";
      }
    });
  }
  return {render: render, footer: footer, showDevice: showDevice, deviceName: deviceName};
})();

// Called by the program with false when it has read a tablet's model.
function updateDeviceName(flag) {
  demo.showDevice();
}
