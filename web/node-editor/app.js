// Browser side of the node editor: joins the launcher's control bridge as the
// role "editor", sends device commands and layout requests, and shows what
// the game answers. Every text from the bridge goes through textContent.
"use strict";

(function () {
  const PROTOCOL = "calder-control.v1";
  const RESUME_KEY = "calderNodeEditorResume";
  const $ = (id) => document.getElementById(id);

  let boot = window.__CALDER_BOOTSTRAP__ || null;
  let socket = null;
  let reconnectDelay = 500;
  let stopped = false;
  let snapshot = null;
  let usedResume = false;
  let resumeRetries = 0;

  function log(text) {
    const item = document.createElement("li");
    item.textContent = new Date().toLocaleTimeString() + "  " + text;
    const list = $("log");
    list.prepend(item);
    while (list.childElementCount > 200) list.lastElementChild.remove();
  }

  function setText(id, text) { $(id).textContent = text; }

  function newId() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    return "cmd-" + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
  }

  function send(message) {
    if (!socket || socket.readyState !== WebSocket.OPEN) {
      log("通信桥未连接，消息未发送");
      return;
    }
    message.protocol = PROTOCOL;
    socket.send(JSON.stringify(message));
  }

  function hello() {
    const message = { type: "hello", protocol: PROTOCOL, role: "editor", capabilities: ["device.command", "layout.snapshot.v1"] };
    const resume = sessionStorage.getItem(RESUME_KEY);
    if (resume) message.resumeToken = resume; else message.ticket = boot.oneTimeTicket;
    usedResume = !!resume;
    socket.send(JSON.stringify(message));
  }

  function handle(message) {
    switch (message.type) {
    case "hello.ack":
      sessionStorage.setItem(RESUME_KEY, message.resumeToken);
      reconnectDelay = 500;
      resumeRetries = 0;
      setText("bridgeState", "已连接");
      setText("gameState", message.peerConnected ? "已连接" : "未连接");
      setText("pendingCount", String(message.pendingOfflineCommands || 0));
      break;
    case "broker.peer":
      if (message.role === "game") setText("gameState", message.connected ? "已连接" : "未连接");
      break;
    case "command.accepted":
      log("命令已接受 " + message.commandId + (message.queuedOffline ? "（已存入离线队列）" : ""));
      break;
    case "command.rejected":
      log("命令被拒绝 " + message.commandId + "：" + (message.message || message.reasonCode));
      break;
    case "command.completed":
      log("命令完成 " + message.commandId + (message.queuedOffline ? "（等待进入游戏后应用）" : ""));
      break;
    case "device.state.delta":
      log("设备状态变化 " + JSON.stringify(message));
      break;
    case "layout.snapshot.begin":
      snapshot = { requestId: message.requestId, chunks: 0, total: message.chunkCount };
      setText("layoutState", "正在接收布局（" + message.compressedBytes + " 字节）");
      break;
    case "layout.snapshot.chunk":
      if (snapshot) snapshot.chunks += 1;
      break;
    case "layout.snapshot.end":
      setText("layoutState", snapshot ? "已收到 " + snapshot.chunks + "/" + snapshot.total + " 个数据块" : "布局已结束");
      snapshot = null;
      break;
    case "layout.snapshot.rejected":
      setText("layoutState", message.message || message.reasonCode);
      snapshot = null;
      break;
    default:
      log("未处理的消息 " + message.type);
    }
  }

  function connect() {
    socket = new WebSocket(boot.wsUrl);
    setText("bridgeState", "正在连接");
    socket.addEventListener("open", hello);
    socket.addEventListener("message", (event) => {
      try { handle(JSON.parse(event.data)); } catch (error) { log("无法读取消息"); }
    });
    socket.addEventListener("close", (event) => {
      setText("bridgeState", "未连接");
      setText("gameState", "未知");
      log("通信桥已断开（" + event.code + (event.reason ? " " + event.reason : "") + "）");
      if (event.code === 1000) sessionStorage.removeItem(RESUME_KEY);
      // A replaced or ended session needs the launcher to open the page again.
      if (event.code === 1000 || event.code === 1001 || stopped) { stopped = true; return; }
      if (event.code === 1008) {
        const refused = event.reason === "invalid or already claimed session";
        if (refused && usedResume && resumeRetries < 2) {
          // Right after a reload the bridge may not yet have seen this tab's
          // previous page go: its token is tried again shortly.
          resumeRetries += 1;
        } else if (refused || event.reason === "access expired") {
          // A spent ticket or a lapsed grant never comes right by retrying.
          sessionStorage.removeItem(RESUME_KEY);
          stopped = true;
          setText("bridgeState", refused ? "会话已被占用" : "授权已过期");
          log("请从启动器重新打开节点编辑器");
          return;
        }
      }
      setTimeout(connect, reconnectDelay);
      reconnectDelay = Math.min(reconnectDelay * 2, 15000);
    });
  }

  $("commandForm").addEventListener("submit", (event) => {
    event.preventDefault();
    const [capability, operation] = $("action").value.split("|");
    const commandId = newId();
    send({
      type: "device.command", commandId, capability, operation,
      missionKey: $("missionKey").value.trim(), sceneName: $("sceneName").value.trim(),
      slotIndex: Number($("slotIndex").value),
      target: { persistentDeviceIds: [$("deviceId").value.trim()] },
      createdAt: Math.floor(Date.now() / 1000),
    });
    log("已发送命令 " + commandId);
  });

  $("layoutButton").addEventListener("click", () => {
    send({ type: "layout.snapshot.request", requestId: "layout-" + Date.now().toString(36),
           capability: "layout.snapshot.v1", snapshotFormat: "calder.layout.snapshot.v1", encoding: "gzip+base64" });
    setText("layoutState", "已请求布局");
  });

  function begin() {
    if (!boot || !boot.wsUrl) { setText("bridgeState", "缺少启动信息"); return; }
    connect();
  }

  if (boot) {
    begin();
  } else {
    fetch("/node-editor/bootstrap", { cache: "no-store" })
      .then((response) => response.json())
      .then((data) => { boot = data; begin(); })
      .catch(() => setText("bridgeState", "无法读取启动信息"));
  }
})();
