<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>游戏下载</title>
<link rel="stylesheet" href="/catalog.css">
<script src="/catalog.js"></script>
</head>
<body>
<div class="bar"><h1>游戏下载</h1><span class="device" id="device"></span></div>
<div class="notice" id="notice" style="display:none"></div>
<div class="list" id="list"></div>
<div class="foot" id="foot"></div>
<script>
  demo.render([
    {id: 301, category: 3, color: "#d9534f", letter: "棋",
     title: "中国象棋 大师版", meta: "棋牌 · 大小 12 KB · 下载 31,902 次",
     about: "十二级人工智能，残局闯关，支持双人对战。",
     path: "/files/apk/com.qingchuan.chess.apk"},
    {id: 302, category: 3, color: "#1f9bb5", letter: "拼",
     title: "极速拼图", meta: "休闲益智 · 大小 12 KB · 下载 17,644 次",
     about: "上百张高清图片，三种难度，适合全家一起玩。",
     path: "/files/apk/com.qingchuan.puzzle.apk"}
  ]);
  demo.footer();
</script>
</body>
</html>
