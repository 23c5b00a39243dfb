<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>firmware</title>
<script>
  // Read while the page is still being parsed, before the body exists.
  window.parsed = {
    deviceName: window.external.DeviceName,
    softConfig: window.external.SoftConfig,
    addRom: typeof window.external.AddROM,
    openUrl: typeof window.external.openUrl
  };
  window.external.DeviceName = "written by the page";
  window.parsed.afterWrite = window.external.DeviceName;
  window.updates = [];
  function updateDeviceName(flag) { window.updates.push([flag, window.external.DeviceName]); }
  // Runs a call of the bridge and keeps how it ended.
  window.results = [];
  function run(call) {
    var index = window.results.length;
    window.results.push(null);
    call().then(function () { window.results[index] = "ok"; },
                function (error) { window.results[index] = "error: " + error.message; });
    return index;
  }
</script></head>
<body><p>firmware catalog</p><a id="popup" href="/files/x.apk" target="_blank">new window</a></body></html>
