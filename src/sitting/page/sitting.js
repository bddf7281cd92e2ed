// The subject's page: instructions, the consent notice (同意 or 不同意), personal data, then the items
// one at a time. Every answer goes to
// the program as it is given; a page opened again starts at the first item without an answer.
"use strict";
(function () {
  const token = location.pathname.split("/")[2] || "";
  const $ = (id) => document.getElementById(id);
  const total = 399;
  let items = [];
  let answers = [];      // "0" not answered, "1" 是, "2" 否, "x" answered before the place was given out again
  let current = 1;       // the item on show
  let queue = [];        // answers given and not yet stored, oldest first
  let sending = false;
  let finishing = false;
  let noticeVersion = 0; // the notice on show, as the program numbered it
  let guardianAge = 14;
  let consented = false;

  function show(id) {
    for (const s of document.querySelectorAll("main > section")) s.hidden = s.id !== id;
    window.scrollTo(0, 0);
  }

  function refuse(message) {
    $("refusal").textContent = message;
    show("refused");
  }

  async function call(name, body) {
    const options = { cache: "no-store", credentials: "same-origin" };
    if (body !== undefined) {
      options.method = "POST";
      options.headers = { "Content-Type": "application/json" };
      options.body = JSON.stringify(body);
    }
    const response = await fetch("/api/" + token + "/" + name, options);
    let data = {};
    try { data = await response.json(); } catch (e) { data = {}; }
    return { status: response.status, data: data };
  }

  // A refusal that no retry can change: the place is closed or the address is wrong.
  function final(status) { return status === 403 || status === 404 || status === 410; }

  function showItem() {
    const a = answers[current - 1];
    $("num").textContent = "第 " + current + " 题 / 共 " + total + " 题";
    $("num").dataset.item = String(current);
    $("text").textContent = items[current - 1] || "";
    $("given").textContent = a === "1" ? "是" : a === "2" ? "否" : a === "x" ? "已答" : "";
    $("yes").classList.toggle("chosen", a === "1");
    $("no").classList.toggle("chosen", a === "2");
    $("prev").disabled = current === 1;
    $("next").disabled = current === total;
    $("finish").hidden = current !== total;
  }

  function showSaving() {
    $("saving").textContent = queue.length ? "正在保存……" : "";
    document.body.dataset.pending = String(queue.length);
  }

  async function pump() {
    if (sending) return;
    sending = true;
    while (queue.length) {
      const next = queue[0];
      let result;
      try {
        result = await call("answer", next);
      } catch (e) {
        result = { status: 0, data: {} };
      }
      if (result.status === 200) {
        queue.shift();
        $("itemError").textContent = "";
      } else if (final(result.status)) {
        sending = false;
        refuse(result.data.error || "这个名额已不能作答。");
        return;
      } else {
        // No network, too fast, or the store busy: the answer is kept here and sent again.
        $("itemError").textContent = result.status === 0 ? "网络中断，正在重试……" : (result.data.error || "正在重试……");
        await new Promise((r) => setTimeout(r, 1000));
      }
      showSaving();
    }
    sending = false;
    showSaving();
  }

  function give(code) {
    answers[current - 1] = code;
    queue = queue.filter((q) => q.item !== current);
    queue.push({ item: current, answer: code });
    showSaving();
    pump();
    if (current < total) current += 1;
    showItem();
  }

  async function finish() {
    if (finishing) return;
    const missing = answers.filter((a) => a === "0").length;
    if (missing > 0 && !window.confirm("还有 " + missing + " 题没有回答，确定完成吗？")) return;
    finishing = true;
    $("finish").disabled = true;
    $("itemError").textContent = "正在保存……";
    while (queue.length) await new Promise((r) => setTimeout(r, 200));
    let result;
    try {
      result = await call("finish", {});
    } catch (e) {
      result = { status: 0, data: {} };
    }
    finishing = false;
    $("finish").disabled = false;
    if (result.status === 200) {
      show("done");
    } else if (final(result.status)) {
      refuse(result.data.error || "这个名额的测试已经结束。");
    } else {
      $("itemError").textContent = result.status === 0 ? "网络中断，请稍后再按“完成”。" : (result.data.error || "未能完成，请再试一次。");
    }
  }

  function showNotice(text, version) {
    $("notice").textContent = text || "";
    noticeVersion = version || 0;
    $("consentError").textContent = "";
    show("consent");
    $("notice").focus();
  }

  async function agree() {
    $("agree").disabled = true;
    let result;
    try {
      result = await call("consent", { version: noticeVersion });
    } catch (e) {
      result = { status: 0, data: {} };
    }
    $("agree").disabled = false;
    if (result.status === 200) {
      consented = true;
      await start();
    } else if (result.status === 409 && result.data.notice !== undefined) {
      // Changed by the counsellor meanwhile: the new text is read before agreeing to it.
      showNotice(result.data.notice, result.data.noticeVersion);
      $("consentError").textContent = result.data.error || "";
    } else if (final(result.status)) {
      refuse(result.data.error || "这个名额已不能作答。");
    } else {
      $("consentError").textContent = result.status === 0 ? "网络中断，请稍后再按“同意”。" : (result.data.error || "未能保存，请再试一次。");
    }
  }

  async function decline() {
    if (!window.confirm("不同意将结束本次测试，不保存你的任何资料。确定不同意吗？")) return;
    $("decline").disabled = true;
    let result;
    try {
      result = await call("decline", {});
    } catch (e) {
      result = { status: 0, data: {} };
    }
    $("decline").disabled = false;
    if (result.status === 200) {
      show("declined");
    } else if (final(result.status)) {
      refuse(result.data.error || "这个名额已不能作答。");
    } else {
      $("consentError").textContent = result.status === 0 ? "网络中断，请稍后再试。" : (result.data.error || "未能完成，请再试一次。");
    }
  }

  // Under the guardian age the form asks for the guardian, as the program's own window does.
  function ageNumber(text) {
    const m = String(text || "").replace(/[０-９．]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xFEE0)).match(/^\s*(\d+(\.\d+)?)/);
    return m ? parseFloat(m[1]) : 0;
  }
  function showGuardian() {
    const age = ageNumber($("f-age").value);
    if (age > 0 && age < guardianAge) $("guardianRow").hidden = false;
  }

  async function sendData(event) {
    event.preventDefault();
    const form = $("data");
    const fields = {};
    for (const name of ["name", "age", "education", "occupation", "nation", "source", "address", "guardianName", "guardianRelation"])
      fields[name] = form.elements[name].value;
    const sex = form.querySelector("input[name=sex]:checked");
    fields.sex = sex ? sex.value : "";
    $("dataOk").disabled = true;
    let result;
    try {
      result = await call("data", fields);
    } catch (e) {
      result = { status: 0, data: { error: "网络中断，请稍后再按“确定”。" } };
    }
    $("dataOk").disabled = false;
    if (result.status === 200 || (result.status === 409 && result.data.state && result.data.state !== "new")) {
      await start();  // taken now, or already taken by an earlier send
    } else if (final(result.status)) {
      refuse(result.data.error || "这个名额已不能作答。");
    } else if (result.status === 409 && result.data.state) {
      await start();  // no agreement kept for the place: the notice again
    } else {
      if (result.data.guardian) {
        $("guardianRow").hidden = false;
        $("f-guardianName").focus();
      }
      $("formError").textContent = result.data.error || "未能保存，请再试一次。";
    }
  }

  // A list to choose from, nothing chosen at first: only its entries are taken.
  function fill(list, choices) {
    list.textContent = "";
    for (const c of ["", ...(choices || [])]) {
      const o = document.createElement("option");
      o.value = c;
      o.textContent = c || "请选择";
      list.appendChild(o);
    }
  }

  async function start() {
    let state;
    try {
      state = await call("state");
    } catch (e) {
      $("loading").textContent = "无法连接，请检查网络后刷新本页。";
      return;
    }
    if (state.status === 503) {
      // The program's database is gone for a moment: ask again, nothing is lost.
      $("loading").textContent = state.data.error || "暂时无法连接数据库，正在重试……";
      setTimeout(start, 3000);
      return;
    }
    if (state.status !== 200) return refuse(state.data.error || "地址无效，请向主试人员询问。");
    const s = state.data;
    $("sitting").textContent = (s.sitting || "") + (s.number ? "　第 " + s.number + " 号" : "");
    guardianAge = s.guardianAge || guardianAge;
    consented = !!s.consent;
    if (!consented) {
      noticeVersion = s.noticeVersion || 0;
      $("notice").textContent = s.notice || "";
    }
    if (s.state === "new") {
      $("instructions").textContent = s.instructions || "";
      fill($("f-education"), s.educations);
      fill($("f-source"), s.sources);
      $("sourceRow").hidden = !s.askSource;
      // Agreed already (the page opened again): the personal data come next.
      show(consented ? "form" : "intro");
      return;
    }
    // A place whose data were given before agreements were asked for: the notice first.
    if (!consented) return showNotice(s.notice, s.noticeVersion);
    if (!items.length) {
      const got = await call("items");
      if (got.status !== 200) return refuse(got.data.error || "无法读取题目。");
      items = got.data.items;
    }
    answers = (s.answers || "").padEnd(total, "0").split("").slice(0, total);
    current = Math.min(Math.max(s.resume || 1, 1), total);
    showItem();
    showSaving();
    show("items");
  }

  document.addEventListener("DOMContentLoaded", function () {
    $("know").addEventListener("change", () => { $("introOk").disabled = !$("know").checked; });
    $("introOk").addEventListener("click", () => (consented ? show("form") : showNotice($("notice").textContent, noticeVersion)));
    $("agree").addEventListener("click", agree);
    $("decline").addEventListener("click", decline);
    $("f-age").addEventListener("input", showGuardian);
    $("data").addEventListener("submit", sendData);
    $("yes").addEventListener("click", () => give("1"));
    $("no").addEventListener("click", () => give("2"));
    $("prev").addEventListener("click", () => { if (current > 1) current -= 1; showItem(); });
    $("next").addEventListener("click", () => { if (current < total) current += 1; showItem(); });
    $("finish").addEventListener("click", finish);
    document.addEventListener("keydown", (e) => {
      if ($("items").hidden) return;
      if (e.key === "1") give("1");
      if (e.key === "2") give("2");
    });
    start();
  });
})();
