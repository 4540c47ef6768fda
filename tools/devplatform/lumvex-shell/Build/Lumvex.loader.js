// Development stand-in for the Lumvex WebGL loader: shows the launch query,
// verifies the token with the launcher and keeps the usage session alive.
(function () {
  "use strict";
  var query = new URLSearchParams(window.location.search);
  var list = document.getElementById("fields");
  ["bundle_url", "bundle_id", "prefab_name", "asset_name", "auth_port", "usage_session_id"].forEach(function (key) {
    var term = document.createElement("dt");
    term.textContent = key;
    var value = document.createElement("dd");
    value.textContent = query.get(key) || "—";
    list.appendChild(term);
    list.appendChild(value);
  });
  var token = query.get("auth_token") || "";
  var session = query.get("usage_session_id") || "";
  function api(path) {
    var params = new URLSearchParams({ auth_token: token });
    if (session)
      params.set("usage_session_id", session);
    return fetch(path + "?" + params.toString(), { cache: "no-store", keepalive: true });
  }
  // The bundle comes from this page's own server, asked for as the real
  // runtime asks for it: without the token, which the server's cookie carries.
  var bundle = document.getElementById("bundle");
  var bundleUrl = query.get("bundle_url") || "";
  var bundleAddress = bundleUrl ? new URL(bundleUrl, window.location.href) : null;
  if (bundleAddress && bundleAddress.origin === window.location.origin) {
    fetch(bundleAddress.href, { cache: "no-store" }).then(function (reply) {
      if (!reply.ok)
        throw new Error("HTTP " + reply.status);
      return reply.arrayBuffer();
    }).then(function (data) {
      bundle.textContent = "Bundle: " + data.byteLength + " bytes";
    }).catch(function (error) {
      bundle.textContent = "Bundle not loaded (" + error.message + ")";
    });
  } else {
    bundle.textContent = "No bundle of this server named";
  }
  var state = document.getElementById("state");
  api("/api/verify-auth").then(function (reply) { return reply.json(); }).then(function (body) {
    state.textContent = body.message;
    if (body.valid && session) {
      setInterval(function () { api("/api/usage/heartbeat"); }, 60000);
      window.addEventListener("pagehide", function () { api("/api/usage/end"); });
    }
  }).catch(function () { state.textContent = "launcher not reachable"; });
})();
