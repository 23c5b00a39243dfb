<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>软件下载</title>
<link rel="stylesheet" href="/catalog.css">
<script src="/catalog.js"></script>
</head>
<body>
<div class="bar"><h1>软件下载</h1><span class="device" id="device"></span></div>
<div class="notice" id="notice" style="display:none"></div>
<div class="list" id="list"></div>
<div class="foot" id="foot"></div>
<script>
  demo.render([
    {id: 201, category: 2, color: "#2fa36b", letter: "读",
     title: "晴川阅读器 2.1", meta: "图书阅读 · 大小 12 KB · 下载 12,408 次",
     about: "支持 TXT、EPUB 与 PDF，夜间模式，书架自动同步。",
     path: "/files/apk/com.qingchuan.reader.apk"},
    {id: 202, category: 2, color: "#e08a2c", letter: "记",
     title: "随手记事本 1.3", meta: "效率工具 · 大小 12 KB · 下载 8,215 次",
     about: "文字、清单与语音备忘，桌面小部件一键记录。",
     path: "/files/apk/com.qingchuan.notes.apk"},
    {id: 203, category: 2, color: "#8a5cc9", letter: "天",
     title: "天气预报 3.0", meta: "生活服务 · 大小 12 KB · 下载 20,531 次",
     about: "七天预报与空气质量，适配平板横屏布局。",
     path: "/files/apk/com.qingchuan.weather.apk"}
  ]);
  demo.footer();
</script>
</body>
</html>
