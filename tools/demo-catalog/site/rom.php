<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>固件下载</title>
<link rel="stylesheet" href="/catalog.css">
<script src="/catalog.js"></script>
</head>
<body>
<div class="bar"><h1>固件下载</h1><span class="device" id="device"></span></div>
<div class="notice" id="notice" style="display:none"></div>
<div class="list" id="list"></div>
<div class="tips">
  <b>刷机须知</b>
  <ol>
    <li>刷机会清除平板上的应用与数据，请先用“常用工具”里的一键备份保存应用。</li>
    <li>下载完成后在“我的管理”中点击安装，晴川宝盒会自动进入一键刷机。</li>
    <li>刷机过程中请勿断开USB数据线，电量请保持在 50% 以上。</li>
  </ol>
</div>
<div class="foot" id="foot"></div>
<script>
  demo.render([
    {id: 101, category: 1, model: "晴川 T9", color: "#3a9cdd", letter: "T9",
     title: "晴川 T9 平板 官方固件 1.0.4",
     meta: "Android 4.0.4 · 大小 1.1 MB · 2012-06-18 发布",
     about: "适用于晴川 T9 平板：修复休眠后无法唤醒，优化 Wi-Fi 连接，升级后数据会被清除。",
     path: "/files/rom/T9-firmware-1.0.4.zip"},
    {id: 102, category: 1, model: "晴川 T9", color: "#5a6fd0", letter: "T9",
     title: "晴川 T9 平板 精简版固件 1.0.3",
     meta: "Android 4.0.3 · 大小 1.1 MB · 2012-06-11 发布",
     about: "去除预装应用，开机更快；适合存储空间紧张的用户。",
     path: "/files/rom/T9-lite-1.0.3.zip"}
  ]);
  demo.footer();
</script>
</body>
</html>
