"""Headless Chromium driven over its DevTools protocol: open a page, run
script in it, time what it draws, read its memory, print it to PDF.
Shared by the catalogue's end-to-end test and its page benchmark."""
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import websocket
except ImportError:  # Debian's python3-websocket, when another Python runs the script
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--no-first-run", "--allow-file-access-from-files",
         "--remote-debugging-port=0", "--disable-gpu-vsync", "--disable-frame-rate-limit"]

# Run in every page before its own script: the time of the first frame that
# shows a card and the count, after the page began to load.
FIRST_CARDS = """
window.__firstCards = null;
new MutationObserver((changes, observer) => {
  const count = document.getElementById('count');
  if (!document.querySelector('#cards .card') || !count || !count.textContent) return;
  observer.disconnect();
  requestAnimationFrame(() => requestAnimationFrame(() => { window.__firstCards = performance.now(); }));
}).observe(document, {childList: true, subtree: true, characterData: true});
"""

# Sets a control as a person would and waits for two frames to be drawn:
# the milliseconds from the change until the page shows its answer.
ANSWER = """
(async (id, value) => {
  const control = document.getElementById(id);
  const start = performance.now();
  control.value = value;
  control.dispatchEvent(new Event(control.tagName === 'INPUT' ? 'input' : 'change'));
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return performance.now() - start;
})
"""


class Browser:
    def __init__(self, width=1280, height=1000):
        self.profile = tempfile.mkdtemp(prefix="fenwix-chromium-")
        self.process = subprocess.Popen(
            ["chromium", *FLAGS, f"--user-data-dir={self.profile}", f"--window-size={width},{height}",
             "about:blank"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        port = None
        deadline = time.time() + 60
        while port is None and time.time() < deadline:
            line = self.process.stderr.readline().decode("utf-8", "replace")
            if not line and self.process.poll() is not None:
                break
            found = re.search(r"DevTools listening on ws://[^:]+:(\d+)/", line)
            if found:
                port = int(found.group(1))
        if port is None:
            self.close()
            raise RuntimeError("chromium did not start its DevTools endpoint")
        # The rest of its talk would fill the pipe and stall it.
        self.process.stderr.close()
        page = next(t for t in self._targets(port) if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=600,
                                                  suppress_origin=True)
        self.next_id = 0
        self.events = []
        for domain in ("Page", "Runtime", "Performance"):
            self.send(f"{domain}.enable")
        self.send("Page.addScriptToEvaluateOnNewDocument", source=FIRST_CARDS)

    @staticmethod
    def _targets(port):
        import urllib.request
        deadline = time.time() + 30
        while True:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as answer:
                    targets = json.load(answer)
                if any(t["type"] == "page" for t in targets):
                    return targets
            except OSError:
                if time.time() > deadline:
                    raise
            time.sleep(0.1)

    def send(self, method, **params):
        self.next_id += 1
        wanted = self.next_id
        self.socket.send(json.dumps({"id": wanted, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message.get("result", {})
            if "method" in message:
                self.events.append(message)

    def wait_event(self, method, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for i, event in enumerate(self.events):
                if event["method"] == method:
                    return self.events.pop(i)
            self.socket.settimeout(max(0.1, deadline - time.time()))
            message = json.loads(self.socket.recv())
            self.socket.settimeout(600)
            if "method" in message:
                self.events.append(message)
        raise TimeoutError(method)

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"in the page: {result['exceptionDetails']}")
        return result["result"].get("value")

    def open(self, url):
        """Loads the page; the milliseconds until its first cards were drawn."""
        self.events.clear()
        self.send("Page.navigate", url=url)
        self.wait_event("Page.loadEventFired")
        deadline = time.time() + 60
        while time.time() < deadline:
            first = self.evaluate("window.__firstCards")
            if first is not None:
                return first
            time.sleep(0.02)
        raise TimeoutError("no card was drawn")

    def answer(self, control, value):
        return self.evaluate(f"{ANSWER}({json.dumps(control)}, {json.dumps(value)})")

    def memory(self):
        """JavaScript heap bytes and document nodes, after a full collection."""
        self.send("HeapProfiler.collectGarbage")
        metrics = {m["name"]: m["value"] for m in self.send("Performance.getMetrics")["metrics"]}
        return metrics["JSHeapUsedSize"], metrics["Nodes"]

    def pdf(self, path):
        data = self.send("Page.printToPDF", preferCSSPageSize=True, printBackground=True,
                         displayHeaderFooter=False, transferMode="ReturnAsBase64")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def memory_in_use(self):
        """Resident bytes of the browser and all its processes."""
        rows = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                rows.append((int(entry), int(fields[1]), int(fields[21]) * os.sysconf("SC_PAGE_SIZE")))
            except (OSError, ValueError, IndexError):
                continue
        family, total, grown = {self.process.pid}, 0, True
        while grown:
            grown = False
            for pid, parent, _ in rows:
                if parent in family and pid not in family:
                    family.add(pid)
                    grown = True
        return sum(rss for pid, _, rss in rows if pid in family)

    def screenshot(self, path):
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.send("Page.captureScreenshot", format="png")["data"]))

    def close(self):
        try:
            if getattr(self, "socket", None):
                self.socket.close()
        finally:
            if self.process.poll() is None:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            # Its helper processes may still be writing the profile for a moment.
            for _ in range(10):
                shutil.rmtree(self.profile, ignore_errors=True)
                if not os.path.exists(self.profile):
                    break
                time.sleep(0.2)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()



# How each printed card ends: the line that says where its colours came from.
# The text may wrap anywhere between words.
SOURCE_ENDINGS = re.compile(r"colours\s+from\s+the\s+\.\w+\s+file\s+beside\s+it|the\s+design's\s+own\s+colours|"
                            r"default\s+colours")
FORMAT_LINE = re.compile(r"Format\s+\S+\s+\u00b7")


def printed_cards(pdf):
    """The text of a printed catalogue and, a page each, how many cards begin
    (their facts) and how many end (their colours' source) on it: a card cut
    across pages shows as a page where the two differ."""
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, check=True).stdout.decode(
        "utf-8", "replace")
    pages = text.split("\f")[:-1]
    return text, [(len(FORMAT_LINE.findall(p)), len(SOURCE_ENDINGS.findall(p))) for p in pages]
