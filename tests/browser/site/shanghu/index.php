<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>probe</title>
<script>
  window.seen = {
    addRom: typeof (window.external && window.external.AddROM),
    openUrl: typeof (window.external && window.external.openUrl),
    deviceName: String(window.external && window.external.DeviceName),
    qt: typeof window.qt
  };
  if (window.parent !== window) parent.postMessage(window.seen, "*");
</script></head><body>probe</body></html>
