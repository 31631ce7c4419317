#!/usr/bin/env python3
"""Opens version-2 envelopes in headless Chromium, as a person without a host would.

usage: envelope_in_browser.py <envelope_pages program> <output folder>

The generator writes each case's envelope and its template into the output folder. For each
case the envelope page must show what its template alone shows (same visible text, nothing of
the content), log no script error, hold no element that the ids or the tag brought in (the id
object carries them back exactly, as attribute values), and keep the hidden inputs out of every
form: submitting the template's own form sends none of them. A screenshot of each page goes to
the output folder. Chromium is driven over its DevTools protocol, with the standard library only.

Exit codes: 0 all cases hold, 1 a case failed, 77 no chromium on PATH (the test is skipped).
"""

import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SKIP = 77
LOAD_TIMEOUT = 30.0
SECRET_MARK = "VARNORV-SECRET-CONTENT"


class DevTools:
    """One WebSocket connection to a page target (RFC 6455 client frames, masked)."""

    def __init__(self, url):
        parts = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=LOAD_TIMEOUT)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {parts.path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
                   "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise RuntimeError("DevTools closed the handshake")
            answer += chunk
        head, self.pending = answer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError("DevTools refused the WebSocket: " + head.decode(errors="replace"))
        self.next_id = 0
        self.events = []

    def _read(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("DevTools closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def _send(self, text):
        payload = text.encode()
        header = bytearray([0x81])
        if len(payload) < 126:
            header.append(0x80 | len(payload))
        elif len(payload) < 65536:
            header.append(0x80 | 126)
            header += struct.pack(">H", len(payload))
        else:
            header.append(0x80 | 127)
            header += struct.pack(">Q", len(payload))
        mask = os.urandom(4)
        header += mask
        self.sock.sendall(bytes(header) + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _message(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            data = self._read(length)
            opcode = first & 0x0F
            if opcode == 0x8:
                raise RuntimeError("DevTools closed the connection")
            if opcode in (0x9, 0xA):
                continue
            message += data
            if first & 0x80:
                return json.loads(message.decode())

    def call(self, method, **params):
        self.next_id += 1
        self._send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = self._message()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def wait_for(self, method, deadline):
        """Returns the first event of that name (also one already received)."""
        while True:
            for index, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(index)
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {method} within {LOAD_TIMEOUT} s")
            message = self._message()
            if "method" in message:
                self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"evaluation failed: {result['exceptionDetails']}")
        return result["result"].get("value")


def start_chromium(profile):
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             f"--user-data-dir={profile}", "--remote-debugging-port=0",
             "--window-size=1000,700"]
    # Chromium's sandbox refuses to run as root; a normal user keeps it.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    browser = subprocess.Popen([shutil.which("chromium"), *flags, "about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + LOAD_TIMEOUT
    while time.monotonic() < deadline:
        if os.path.exists(port_file):
            lines = open(port_file).read().split("\n")
            if lines and lines[0].strip().isdigit():
                port = int(lines[0])
                targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list"))
                pages = [t for t in targets if t.get("type") == "page"]
                if pages:
                    return browser, DevTools(pages[0]["webSocketDebuggerUrl"])
        if browser.poll() is not None:
            raise RuntimeError(f"chromium ended with {browser.returncode} at start")
        time.sleep(0.1)
    browser.kill()
    raise RuntimeError("chromium did not open its DevTools port")


def open_page(tools, path):
    """Loads a file and returns the script errors logged while it loaded."""
    tools.events.clear()
    tools.call("Page.navigate", url="file://" + path)
    tools.wait_for("Page.loadEventFired", time.monotonic() + LOAD_TIMEOUT)
    # One frame later, so that anything a late handler would do has happened.
    tools.evaluate("new Promise(r => requestAnimationFrame(() => setTimeout(r, 50)))")
    errors = []
    for event in tools.events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            errors.append(params["exceptionDetails"].get("text", "exception"))
        elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            errors.append("console.error")
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            errors.append(params["entry"].get("text", "error"))
        elif method == "Page.javascriptDialogOpening":
            errors.append("dialog: " + params.get("message", ""))
            tools.call("Page.handleJavaScriptDialog", accept=False)
    return errors


# What the page shows and holds, read in the page.
PAGE_FACTS = """(() => {
  const elements = [...document.querySelectorAll('*')];
  const idObject = document.querySelector('object[data-varn-type="id"]');
  const inputs = [...document.querySelectorAll('input[type="hidden"]')]
      .filter(i => i.name.startsWith('varn-'));
  const forms = [...document.forms].filter(f => f.id !== 'varnorv');
  return {
    text: document.body ? document.body.innerText : '',
    title: document.title,
    tags: elements.map(e => e.tagName),
    injected: window.varnorvInjected === undefined ? null : String(window.varnorvInjected),
    ids: idObject ? {
      customer: idObject.getAttribute('data-customerid'),
      domain: idObject.getAttribute('data-domainid'),
      tag: idObject.getAttribute('data-tag'),
    } : null,
    inputs: inputs.map(i => ({name: i.name, form: i.form ? (i.form.id || '(unnamed)') : null,
                              visible: i.getClientRects().length > 0})),
    sent: forms.map(f => [...new FormData(f).keys()]),
  };
})()"""


def count_tags(tags):
    counts = {}
    for tag in tags:
        counts[tag] = counts.get(tag, 0) + 1
    return counts


def check_case(tools, folder, name, customer, domain, tag):
    problems = []
    envelope = os.path.join(folder, name + ".html")
    template = os.path.join(folder, name + ".template.html")

    template_errors = open_page(tools, template)
    expected = tools.evaluate(PAGE_FACTS)
    if template_errors:
        problems.append(f"the template alone logs errors: {template_errors}")

    errors = open_page(tools, envelope)
    facts = tools.evaluate(PAGE_FACTS)
    shot = tools.call("Page.captureScreenshot", format="png")
    with open(os.path.join(folder, name + ".png"), "wb") as image:
        image.write(base64.b64decode(shot["data"]))

    if errors:
        problems.append(f"script errors logged: {errors}")
    if facts["text"].split() != expected["text"].split():
        problems.append(f"visible text differs from the template's: {facts['text']!r}")
    if facts["title"] != expected["title"]:
        problems.append(f"title {facts['title']!r} is not the template's")
    content = open(envelope, encoding="latin-1").read()
    marker = 'name="varn-content" value="'
    start = content.find(marker)
    sample = content[start + len(marker):start + len(marker) + 24] if start >= 0 else ""
    if SECRET_MARK in facts["text"] or (sample and sample in facts["text"]):
        problems.append("the page shows the content")
    if facts["injected"] is not None:
        problems.append(f"markup of the ids or tag ran script ({facts['injected']})")
    template_has_form = "FORM" in expected["tags"]
    added = count_tags(facts["tags"])
    for element, count in count_tags(expected["tags"]).items():
        added[element] = added.get(element, 0) - count
    # The envelope's own: the id and recovery objects, two inputs, and a form of its own only
    # where the template brings none.
    own = {"OBJECT": 2, "INPUT": 2, "FORM": 0 if template_has_form else 1}
    changed = {k: v for k, v in added.items() if v != own.get(k, 0)}
    if changed:
        problems.append(f"elements added beyond the envelope's own: {changed}")
    if facts["ids"] != {"customer": customer, "domain": domain, "tag": tag or None}:
        problems.append(f"the id object does not carry the ids back exactly: {facts['ids']}")
    names = sorted(i["name"] for i in facts["inputs"])
    if names != ["varn-content", "varn-header"]:
        problems.append(f"hidden inputs {names}")
    for field in facts["inputs"]:
        if field["visible"]:
            problems.append(f"{field['name']} is visible")
        # Inside the template's form the inputs name a form that does not exist, so they have
        # no form owner; without a form of the template's they may belong to the envelope's.
        allowed = (None,) if template_has_form else (None, "varnorv")
        if field["form"] not in allowed:
            problems.append(f"{field['name']} belongs to the form {field['form']}")
    for sent in facts["sent"]:
        if any(key.startswith("varn-") for key in sent):
            problems.append(f"the template's form would send {sent}")

    if template_has_form:
        # Submit for real: the form's target page must receive the template's field only.
        target = os.path.join(folder, "sent.html")
        with open(target, "w") as page:
            page.write("<!DOCTYPE html><title>sent</title><p>sent</p>\n")
        tools.events.clear()
        tools.evaluate("document.getElementById('send').click()")
        tools.wait_for("Page.loadEventFired", time.monotonic() + LOAD_TIMEOUT)
        query = urllib.parse.urlparse(tools.evaluate("location.href")).query
        fields = [key for key, _ in urllib.parse.parse_qsl(query, keep_blank_values=True)]
        if fields != ["address"]:
            problems.append(f"submitting the template's form sent {fields}")
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    generator, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if shutil.which("chromium") is None:
        print("chromium is not on PATH: the browser test is skipped")
        return SKIP
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    listing = subprocess.run([generator, folder], check=True, capture_output=True, text=True)
    cases = [line.split("\t") for line in listing.stdout.splitlines() if line]

    profile = tempfile.mkdtemp(prefix="varnorv-chromium-")
    browser = None
    failed = 0
    try:
        browser, tools = start_chromium(profile)
        for domain in ("Page", "Runtime", "Log"):
            tools.call(domain + ".enable")
        for name, customer, domain, tag in cases:
            problems = check_case(tools, folder, name, customer, domain, tag)
            print(f"{'ok    ' if not problems else 'FAILED'} {name}")
            for problem in problems:
                print(f"       {problem}")
            failed += bool(problems)
    finally:
        if browser is not None:
            browser.terminate()
            try:
                browser.wait(10)
            except subprocess.TimeoutExpired:
                browser.kill()
        shutil.rmtree(profile, ignore_errors=True)
    print(f"{len(cases) - failed} passed, {failed} failed (screenshots in {folder})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
