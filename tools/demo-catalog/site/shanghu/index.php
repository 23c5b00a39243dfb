<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>平板促销</title>
<link rel="stylesheet" href="/catalog.css">
<style>
  .offers { display: flex; gap: 14px; margin: 14px 18px; }
  .offer { flex: 1; background: #fff; border: 1px solid #d6e6f2; border-radius: 6px; overflow: hidden; }
  .offer .art { height: 150px; display: flex; align-items: center; justify-content: center; }
  .offer .body { padding: 10px 12px; }
  .offer h2 { margin: 0 0 4px; font-size: 15px; color: #2c3338; }
  .offer p { margin: 0 0 8px; font-size: 12px; color: #666b6f; height: 34px; }
  .offer .price { font-size: 18px; color: #d9534f; font-weight: bold; }
  .offer .price s { font-size: 12px; color: #9aa1a6; font-weight: normal; margin-left: 6px; }
  .offer a {
    float: right; margin-top: 2px; padding: 4px 12px; border-radius: 3px; color: #fff;
    background: linear-gradient(#f08a4b, #d9662a); text-decoration: none; font-size: 12px;
  }
  .banner {
    margin: 12px 18px 0; height: 56px; border-radius: 6px; color: #fff;
    background: linear-gradient(90deg, #2f8fd0, #3ea0e2 60%, #68c0f0);
    display: flex; align-items: center; padding: 0 20px; font-size: 18px; font-weight: bold;
  }
  .banner span { margin-left: 14px; font-size: 13px; font-weight: normal; opacity: .9; }
</style>
</head>
<body>
<div class="bar"><h1>平板促销</h1><span class="device">演示商城 · 价格仅供展示</span></div>
<div class="banner">暑期平板节<span>精选平板与配件，下单即送保护套</span></div>
<div class="offers">
  <div class="offer">
    <div class="art" style="background:#e8f3fb">
      <svg width="110" height="130" viewBox="0 0 110 130"><rect x="5" y="5" width="100" height="120" rx="10" fill="#2c3338"/><rect x="13" y="15" width="84" height="98" fill="#68c0f0"/><circle cx="55" cy="119" r="3" fill="#9aa1a6"/></svg>
    </div>
    <div class="body"><h2>晴川 T9 平板 8GB</h2><p>9.7 英寸 IPS 屏，RK2918 处理器，Android 4.0。</p>
      <span class="price">¥899<s>¥1099</s></span><a href="/shanghu/index.php" target="_blank">去看看</a></div>
  </div>
  <div class="offer">
    <div class="art" style="background:#fdf1e6">
      <svg width="130" height="110" viewBox="0 0 130 110"><rect x="5" y="10" width="120" height="90" rx="8" fill="#e08a2c"/><rect x="15" y="20" width="100" height="70" rx="4" fill="#f6c28d"/><text x="65" y="62" font-size="16" text-anchor="middle" fill="#8a4d12">保护套</text></svg>
    </div>
    <div class="body"><h2>T9 原装皮套</h2><p>三折支架，自动休眠唤醒，多色可选。</p>
      <span class="price">¥59<s>¥89</s></span><a href="/shanghu/index.php" target="_blank">去看看</a></div>
  </div>
  <div class="offer">
    <div class="art" style="background:#eef7ee">
      <svg width="120" height="110" viewBox="0 0 120 110"><rect x="40" y="8" width="40" height="94" rx="6" fill="#3dae5c"/><rect x="50" y="2" width="20" height="8" rx="2" fill="#2c8a48"/><path d="M63 30 L50 60 H60 L55 84 L72 50 H61 Z" fill="#fff"/></svg>
    </div>
    <div class="body"><h2>10000mAh 移动电源</h2><p>双口输出，平板手机同时充，超薄铝合金外壳。</p>
      <span class="price">¥99<s>¥149</s></span><a href="/shanghu/index.php" target="_blank">去看看</a></div>
  </div>
</div>
<div class="foot"><span>演示页面 · 商品与价格均为示例</span><span>客服热线 400-000-0000</span></div>
</body>
</html>
