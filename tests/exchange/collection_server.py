#!/usr/bin/env python3
"""A collection-server double for the tests, on 127.0.0.1 only.

Speaks the client pages and their reply head (<result>, <message>,
<exception>, <option>, <detail>, payload), keeps a piece state machine for
uploads and downloads, and has modes (set through /_control) that make it
slow, silent, failing or hostile. /_log lists the requests it saw.

Run as a proxy with --proxy: it forwards absolute-URI requests and, with
--proxy-auth user:pw, asks for Basic proxy credentials.

Prints the port it listens on as the first line of its output.
"""
import argparse
import base64
import hashlib
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
import urllib.request
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
MODES = {}
LOG = []
STATE = {
    "sessions": {},
    "uploads": {},  # piece set guid -> {"total":, "totalsize":, "pieces": {i: bytes}}
    "combined": {},  # guid -> bytes
    "filed": {},  # progressguid -> {"polls": n, "data": bytes}
    "received": [],  # packages filed: bytes
    "downloads": {},  # progressguid -> {"guid":, "polls":}
    "fetch_polls": {},
    "groups": {},  # caption -> description, from creategroup.jsp
    "docs": {},  # (taskid, bbq, file name) -> bytes, from uploaddoc.jsp
    "published": [],  # tasks published through publish.jsp, see published_task()
}
USERS = {"u1": "pw1", "admin": "secret"}
PACKAGE = b""  # the package the download pages hand out
XCLIST = b""  # the co-investigation enterprises of client/ksxt.do


def gbk(text):
    return text.encode("gbk")


def reply(result="OK", message="", exception="", option=None, payload=b"", extra=b""):
    head = b"<result>\r\n" + gbk(result) + b"\r\n</result>\r\n"
    if message:
        head += b"<message>\r\n" + gbk(message) + b"\r\n</message>\r\n"
    if exception:
        head += b"<exception>\r\n" + gbk(exception) + b"\r\n</exception>\r\n"
    if option:
        head += b"<option>\r\n" + gbk(option) + b"\r\n</option>\r\n"
    return head + extra + b"<detail>\r\n" + payload


def piece_bytes(guid, index, size, total, total_size, data):
    head = "guid=%s\r\nindex=%d\r\nsize=%d\r\ntotal=%d\r\ntotalSize=%d" % (guid, index, size, total, total_size)
    return b"<head>\r\n" + gbk(head) + b"\r\n</head>\r\n<data>\r\n" + data + b"\r\n\r\n<data>\r\n"


def server_package_entries(data):
    """The header and the files of a server task package (the older layout)."""
    marker = b"{EB71174D-FD89-468E-B932-42A8286CC745}"
    if not data.startswith(marker):
        return "", {}
    body = zlib.decompressobj().decompress(data[len(marker):])

    def text(pos):
        end = body.index(b"\0", pos)
        return body[pos:end].decode("gbk"), end + 1

    header, pos = text(0)
    _, pos = text(pos)
    files = {}
    while pos < len(body):
        block, pos = text(pos)
        values = dict(pair.split("=", 1) for pair in block.split(";") if "=" in pair)
        size = int(values.get("sz") or 0)
        if values.get("dir") != "true":
            files[values.get("fn", "").lstrip("\\")] = body[pos:pos + size]
            pos += size
    return header, files


def published_task(fields, package):
    """A published task as the catalogue keeps it; an update replaces its old task."""
    header, _ = server_package_entries(package)
    values = dict(line.split("=", 1) for line in header.split("\r\n") if "=" in line)
    old = fields.get("oldtask", "")
    task = {"id": old or "P%d" % len(STATE["received"]), "group": fields.get("group", ""),
            "guid": values.get("guid", ""), "majorVersion": values.get("majorVersion", ""),
            "caption": values.get("caption", ""), "bids": fields.get("bids", ""),
            "clientType": fields.get("clientType", ""), "oldtask": old,
            "writeCodeGroupToDb": fields.get("writeCodeGroupToDb", ""), "package": package}
    STATE["published"] = [t for t in STATE["published"] if t["id"] != task["id"]] + [task]


def parse_multipart(body, content_type):
    boundary = None
    for part in content_type.split(";"):
        part = part.strip()
        if part.startswith("boundary="):
            boundary = part[len("boundary="):]
    fields, files = {}, {}
    if not boundary:
        return fields, files
    delimiter = b"--" + boundary.encode()
    for chunk in body.split(delimiter)[1:]:
        if chunk.startswith(b"--"):
            break
        chunk = chunk[2:] if chunk.startswith(b"\r\n") else chunk
        head, _, data = chunk.partition(b"\r\n\r\n")
        if data.endswith(b"\r\n"):
            data = data[:-2]
        disposition = head.split(b"\r\n")[0].decode("gbk")
        name = disposition.split('name="')[1].split('"')[0]
        if 'filename="' in disposition:
            files[name] = data
        else:
            fields[name] = data.decode("gbk")
    return fields, files


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, body, status=200, headers=None):
        mode_headers = {}
        if MODES.get("deflate") and status == 200:
            # "pad": that many blanks more, a small reply that inflates big.
            body = zlib.compress(body + b" " * int(MODES.get("pad") or 0))
            mode_headers["Content-Encoding"] = "deflate"
        if MODES.get("gzip") and status == 200:
            mode_headers["Content-Encoding"] = "gzip"
        self.send_response(status)
        for k, v in {**mode_headers, **(headers or {})}.items():
            self.send_header(k, v)
        if MODES.get("datalength") and status == 200:
            self.send_header("CORVANE-DATA-LENGTH", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def read_form(self):
        url = urllib.parse.urlsplit(self.path)
        fields = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True, encoding="gbk").items()}
        files = {}
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        ctype = self.headers.get("Content-Type") or ""
        if ctype.startswith("multipart/form-data"):
            f, files = parse_multipart(body, ctype)
            fields.update(f)
        elif body:
            fields.update({k: v[0] for k, v in urllib.parse.parse_qs(body.decode("ascii"), keep_blank_values=True,
                                                                    encoding="gbk").items()})
        return url, fields, files, ctype

    def handle_any(self):
        if self.server.proxy:
            return self.proxy()
        url, fields, files, ctype = self.read_form()
        page = url.path.lstrip("/")
        with LOCK:
            LOG.append({"method": self.command, "page": page, "query": url.query, "fields": fields,
                        "files": {k: len(v) for k, v in files.items()}, "ctype": ctype,
                        "agent": self.headers.get("User-Agent", ""), "cookie": self.headers.get("Cookie", "")})
        if page == "_control":
            with LOCK:
                for k, v in fields.items():
                    if v == "":
                        MODES.pop(k, None)
                    else:
                        MODES[k] = v
            return self.plain(b"ok")
        if page == "_reset":
            global PACKAGE, XCLIST
            with LOCK:
                PACKAGE = b""
                XCLIST = b""
                MODES.clear()
                LOG.clear()
                for k in list(STATE):
                    if k == "given":
                        del STATE[k]
                    else:
                        STATE[k] = {} if isinstance(STATE[k], dict) else []
            return self.plain(b"ok")
        if page == "_log":
            with LOCK:
                data = json.dumps({"log": LOG, "received": [hashlib.md5(x).hexdigest() for x in STATE["received"]],
                                   "uploads": sorted(STATE["uploads"].keys()),
                                   "groups": STATE["groups"],
                                   "published": [{k: v for k, v in t.items() if k != "package"}
                                                 for t in STATE["published"]],
                                   "docs": {"/".join(k): hashlib.md5(v).hexdigest() for k, v in STATE["docs"].items()}},
                                  ensure_ascii=False)
            return self.plain(data.encode("gbk", "replace"))
        if page == "_received":
            with LOCK:
                data = STATE["received"][-1] if STATE["received"] else b""
            return self.plain(data)
        if page == "_package":
            PACKAGE = files.get("fn", b"")
            return self.plain(b"ok")
        if page == "_xclist":
            XCLIST = files.get("fn", b"")
            return self.plain(b"ok")
        if MODES.get("never"):
            time.sleep(float(MODES["never"]))
            return
        if MODES.get("slow"):
            time.sleep(float(MODES["slow"]))
        if MODES.get("auth401"):
            expected = "Basic " + base64.b64encode(MODES["auth401"].encode()).decode()
            if self.headers.get("Authorization") != expected:
                return self.send(b"", 401, {"WWW-Authenticate": 'Basic realm="x"'})
        if MODES.get("no_do") and page.endswith(".do"):
            return self.send(b"not found", 404)
        if MODES.get("status500"):
            return self.send(b"oops", 500)
        if MODES.get("html"):
            return self.send(b"<html><body><h1>Internal error</h1><p>NullPointer at line 3</p></body></html>")
        handler = getattr(self, "page_" + page.replace("client/", "").replace(".", "_").replace("/", "_"), None)
        if handler is None:
            return self.send(b"not found", 404)
        return handler(fields, files)

    def plain(self, data):
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def session(self):
        cookie = self.headers.get("Cookie", "")
        for part in cookie.split(";"):
            k, _, v = part.strip().partition("=")
            if k == "SID" and v in STATE["sessions"]:
                return STATE["sessions"][v]
        return None

    # --- pages -------------------------------------------------------------
    def page_test_jsp(self, fields, files):
        self.send(b"ok")

    def login(self, fields, kind):
        if self.command != "POST":
            return self.send(reply("FAIL", "password sent in URL"))
        if USERS.get(fields.get("id")) != fields.get("pw"):
            return self.send(reply("FAIL", "用户名或密码错误!", "bad password"))
        sid = hashlib.md5(os.urandom(8)).hexdigest()
        if MODES.get("task_admin"):
            kind = "admin"
        STATE["sessions"][sid] = {"id": fields["id"], "kind": kind, "taskid": fields.get("taskid", "")}
        self.send(reply(), headers={"Set-Cookie": "SID=%s; Path=/" % sid})

    def page_logintask_jsp(self, fields, files):
        self.login(fields, "user")

    def page_loginadmin_jsp(self, fields, files):
        self.login(fields, "admin")

    def page_getlogininfo_jsp(self, fields, files):
        s = self.session()
        if not s:
            return self.send(reply(payload=b"name=nobody\r\n"))
        info = "id=%s\r\ntp=%s\r\ntaskid=%s\r\ncurbbhid=110000\r\ncurbbhtype=0\r\nname=张三\r\ntitle=局长" % (
            s["id"], s["kind"], s["taskid"] or "SERVERTASK")
        self.send(reply(payload=gbk(info)))

    def page_loginout_jsp(self, fields, files):
        self.send(reply())

    def page_listtask_jsp(self, fields, files):
        blocks = ("noise line\r\n<task>\r\nid=T1\r\ncaption=月报\r\ngroup=G1\r\nguid={A}\r\nmajorVersion= 2 \r\n"
                  "BbqType=3\r\noutofdate=true\r\ncanUploadSub=TRUE\r\n</task>\r\n<task>\r\nid=T2\r\nBbqType=x\r\n</task>\r\n")
        if fields.get("guid") == "{NONE}":
            blocks = ""
        if MODES.get("tasks"):  # the task blocks a test published
            blocks = MODES["tasks"]
        if MODES.get("catalogue"):
            # the published tasks, by GUID and major version or by group
            blocks = "".join("<task>\r\nid=%s\r\ncaption=%s\r\ngroup=%s\r\nguid=%s\r\nmajorVersion=%s\r\n"
                             "publishDate=2024-05-0%d\r\n</task>\r\n"
                             % (t["id"], t["caption"], t["group"], t["guid"], t["majorVersion"], i + 1)
                             for i, t in enumerate(STATE["published"])
                             if fields.get("guid", t["guid"]) == t["guid"]
                             and fields.get("majorVersion", t["majorVersion"]) == t["majorVersion"]
                             and fields.get("group", t["group"]) == t["group"])
        if MODES.get("task_current"):
            blocks = blocks.replace("outofdate=true", "outofdate=false")
        self.send(reply(payload=gbk(blocks)))

    def page_listgroup_jsp(self, fields, files):
        made = "".join("<group>\r\nname=NEW%d\r\ncaption=%s\r\ndescription=%s\r\n</group>\r\n" % (i + 1, c, d)
                       for i, (c, d) in enumerate(STATE["groups"].items()))
        self.send(reply(payload=gbk("<group>\r\nname=G1\r\ncaption=一组\r\ndescription=a\\tb\\u41\r\ntasklevel=true\r\n</group>\r\n" + made)))

    def page_listbbq_jsp(self, fields, files):
        self.send(reply(payload=b" 2024----\r\n\r\n2025----\n\t\n"))

    def page_listuser_jsp(self, fields, files):
        self.send(reply(payload=gbk("%s\t单位\t3\t%s\t5\t6\t7\t8\r\n" % (fields.get("userid"), fields.get("btype")))))

    def page_listbbhofuser_jsp(self, fields, files):
        self.send(reply(payload=gbk("110000\t北京\t0\t京\treadonly\n120000\t天津\t9\t津\t\n")))

    def page_publish_jsp(self, fields, files):
        STATE["received"].append(files.get("package", b""))
        published_task(fields, files.get("package", b""))
        self.send(reply())

    def page_listbids_do(self, fields, files):
        self.send(reply(payload=gbk(MODES.get("bids", ""))))

    def page_creategroup_jsp(self, fields, files):
        caption = fields.get("caption", "")
        if not caption:
            return self.send(reply("FAIL", "组名不能为空", "empty caption"))
        if caption in STATE["groups"]:
            return self.send(reply("FAIL", "组[%s]已存在" % caption, "duplicate"))
        STATE["groups"][caption] = fields.get("description", "")
        self.send(reply())

    def page_listdoc_jsp(self, fields, files):
        if fields.get("listwhat") != "group":
            return self.send(reply("FAIL", "不支持的列表", "listwhat"))
        if fields.get("taskid") == "NONE":
            # a reply that ends without <detail>: no payload at all
            return self.send(b"<result>\r\nOK\r\n</result>\r\n")
        blocks = ("noise\r\n<group>\r\nname=D1\r\ncaption=通知\r\n</group>\r\n"
                  "<group>\r\nname=%s\r\n</group>\r\n" % fields.get("bbq", ""))
        self.send(reply(payload=gbk(blocks)))

    def page_uploaddoc_jsp(self, fields, files):
        for name, data in files.items():
            key = (fields.get("taskid"), fields.get("bbq"), name)
            if key in STATE["docs"] and fields.get("overwrite") != "true":
                return self.send(reply("FAIL", "文档%s已存在" % name, "exists"))
        for name, data in files.items():
            STATE["docs"][(fields.get("taskid"), fields.get("bbq"), name)] = data
            STATE["received"].append(data)
        self.send(reply())

    def page_downloadtask_jsp(self, fields, files):
        # A server hands out only the task send package nested in its copy.
        if fields.get("file") not in (None, "", "_Resource\\QRP.QSK"):
            return self.send(reply("FAIL", "文件不存在", "no such entry"))
        for task in STATE["published"]:
            if task["id"] == fields.get("taskid"):
                _, entries = server_package_entries(task["package"])
                wanted = fields.get("file", "").lstrip("\\")
                payload = entries.get(wanted, b"") if wanted else task["package"]
                return self.send(reply(option="version=2", payload=payload))
        self.send(reply(option="version=2", payload=PACKAGE))

    def page_downloaddata_jsp(self, fields, files):
        if len(fields.get("bbq", "")) != 8:
            return self.send(reply("FAIL", "报表期错误", "bbq"))
        if fields.get("taskid") == "NOTASK":
            return self.send(reply("FAIL", "任务不存在", "no task"))
        self.send(reply(payload=PACKAGE))

    def page_uploaddata_jsp(self, fields, files):
        STATE["received"].append(files.get("pkg", b""))
        self.send(reply(message="上报成功"))

    def page_listcodes_do(self, fields, files):
        if self.command != "POST":
            return self.send(reply("FAIL", "password sent in URL"))
        if fields.get("op") == "listall":
            return self.send(reply(payload=gbk("行业\r\n地区\r\n")))
        data = gbk("code=%s\r\n01=农业\r\n" % fields.get("code"))
        return self.send(reply(option="format=zip", payload=zlib.compress(data)))

    # --- co-investigation enterprises --------------------------------------------
    def page_ksxt_do(self, fields, files):
        act = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("act", [""])[0]
        s = self.session()
        if not s or s["taskid"] != fields.get("taskid"):
            return self.send(reply("FAIL", "没有登录任务", "login"))
        if act == "downloadbbhlist":
            return self.send(reply(payload=XCLIST))
        if act == "downloaddata":
            if len(fields.get("bbq", "")) != 8 or fields.get("dataset") != "main":
                return self.send(reply("FAIL", "报表期错误", "bbq"))
            return self.send(reply(payload=PACKAGE))
        self.send(b"bad act", 404)

    # --- uploads ---------------------------------------------------------------
    def page_uploaddata_do(self, fields, files):
        act = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("act", [""])[0]
        if act == "checkuser":
            size = MODES.get("maxsize", "100")
            return self.send(reply(message="status=OK\r\ndatafilemaxsize=" + size))
        if act == "upload":
            if "pkgguid" in fields:
                data = STATE["combined"].get(fields["pkgguid"])
                if data is None:
                    return self.send(reply("FAIL", "msg=没有合并的数据包"))
            else:
                data = files.get("fn", b"")
            pg = "{P-%d}" % len(STATE["filed"])
            STATE["filed"][pg] = {"polls": 0, "data": data}
            return self.send(reply(message="msg=已接收\r\nsubmittime=20240101\r\nprogressguid=" + pg))
        if act == "query":
            job = STATE["filed"].get(fields.get("progressguid"))
            if job is None:
                return self.send(reply("FAIL", "msg=no job"))
            job["polls"] += 1
            if MODES.get("upload_state"):
                return self.send(reply(message="status=%s\r\nmsg=服务器出错\r\nmax=10\r\npos=1" % MODES["upload_state"]))
            if job["polls"] < 2:
                return self.send(reply(message="status=PROCESSING\r\nmax=10\r\npos=%d\r\nlog=正在入库" % job["polls"]))
            STATE["received"].append(job["data"])
            return self.send(reply(message="status=OK\r\nmsg=入库完成\r\nmax=10\r\npos=10\r\nsubmittime=20240101"))
        self.send(b"bad act", 404)

    def page_uploadfile_do(self, fields, files):
        act = fields.get("act")
        guid = fields.get("guid")
        if act == "upload":
            index = int(fields["index"])
            fail = MODES.get("fail_piece")
            if fail is not None and int(fail) == index:
                MODES.pop("fail_piece")
                return self.send(reply("FAIL", "msg=写入分包失败"))
            up = STATE["uploads"].setdefault(guid, {"total": int(fields["total"]),
                                                    "totalsize": int(fields["totalsize"]), "pieces": {}})
            up["pieces"][index] = files.get("fn", b"")
            if MODES.get("lack_out_of_range"):
                lack = "99"
            elif MODES.get("lack_forever"):
                lack = "0"
            else:
                lack = ",".join(str(i) for i in range(up["total"]) if i not in up["pieces"])
            return self.send(reply(message="success=%d\r\nguid=%s\r\nlackpkgindexs=%s" % (len(up["pieces"]), guid, lack)))
        if act == "query":
            if fields.get("cancel") == "true":
                return self.send(reply(message="guid=%s\r\nstatus=CANCEL" % guid))
            if MODES.get("combine_state"):
                return self.send(reply(message="guid=%s\r\nstatus=%s\r\nlog=合并失败\r\npos=1\r\nmax=2" % (guid, MODES["combine_state"])))
            up = STATE["uploads"].get(guid)
            data = b""
            for i in range(up["total"]):
                raw = up["pieces"][i]
                head, _, rest = raw.partition(b"<data>\r\n")
                size = int([l for l in head.split(b"\r\n") if l.startswith(b"size=")][0][5:])
                data += rest[:size]
            STATE["combined"][guid] = data
            return self.send(reply(message="guid=%s\r\nstatus=COMBINED\r\nmax=2\r\npos=2" % guid))
        self.send(b"bad act", 404)

    # --- downloads -------------------------------------------------------------
    def page_downloaddata_do(self, fields, files):
        act = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get("act", [""])[0]
        if act == "checkdownload":
            return self.send(reply(message="status=OK\r\ndatafilemaxsize=" + MODES.get("maxsize", "100")))
        if act == "download":
            pg = "{D-%d}" % len(STATE["downloads"])
            guid = MODES.get("pkgguid", "{0A0B0C0D-0000-1111-2222-333344445555}")
            STATE["downloads"][pg] = {"guid": guid, "polls": 0}
            if len(PACKAGE) <= int(MODES.get("maxsize", "100")) and not MODES.get("force_split"):
                return self.send(reply(message="progressguid=%s\r\nguid=%s\r\nhasdata=true\r\nsplitpkg=false" % (pg, guid),
                                       payload=PACKAGE))
            return self.send(reply(message="progressguid=%s\r\nguid=%s\r\nhasdata=false\r\nsplitpkg=false" % (pg, guid)))
        if act == "query":
            job = STATE["downloads"].get(fields.get("progressguid"))
            job["polls"] += 1
            if fields.get("cancel") == "true":
                return self.send(reply(message="status=CANCEL"))
            if MODES.get("pack_state"):
                return self.send(reply(message="status=%s\r\nmsg=打包出错" % MODES["pack_state"]))
            if job["polls"] < 2:
                return self.send(reply(message="status=PROCESSING\r\nlog=正在打包"))
            size = int(MODES.get("maxsize", "100"))
            total = (len(PACKAGE) + size - 1) // size
            return self.send(reply(message="status=OK\r\nhasdata=true\r\nsplitpkg=true\r\ntotalsize=%d\r\ntotal=%d"
                                   % (len(PACKAGE), total)))
        self.send(b"bad act", 404)

    def page_downloadfile_do(self, fields, files):
        guid = fields.get("guid")
        polls = STATE["fetch_polls"].setdefault(guid, 0)
        STATE["fetch_polls"][guid] = polls + 1
        if fields.get("cancel") == "true":
            return self.send(reply(message="status=CANCEL"))
        if MODES.get("splitting_forever") or polls < 1:
            return self.send(reply(message="status=SPLITING"))
        size = int(MODES.get("maxsize", "100"))
        total = (len(PACKAGE) + size - 1) // size
        index = int(fields["lackpkgindexs"].split(",")[0])
        if MODES.get("reverse"):
            # hand out the pieces from the last one, whatever was asked
            index = max(i for i in range(total) if not STATE.setdefault("given", set()).__contains__((guid, i)))
            STATE["given"].add((guid, index))
        data = PACKAGE[index * size:(index + 1) * size]
        piece_guid = guid
        piece_index = index
        piece_size = len(data)
        if MODES.get("stale"):
            piece_guid = "{99999999-9999-9999-9999-999999999999}"
        if MODES.get("oversized"):
            data = data + b"X" * size
            piece_size = len(data)
        body = piece_bytes(piece_guid, piece_index, piece_size, total, len(PACKAGE), data)
        said = index if not MODES.get("bad_index") else int(MODES["bad_index"])
        return self.send(reply(message="status=SPLITED\r\nindex=%d" % said, payload=body))

    # --- proxy ------------------------------------------------------------------
    def proxy(self):
        if not self.path.startswith("http://"):
            data = json.dumps({"forwarded": self.server.forwarded}).encode()
            return self.plain(data)
        if self.server.proxy_auth:
            expected = "Basic " + base64.b64encode(self.server.proxy_auth.encode()).decode()
            if self.headers.get("Proxy-Authorization") != expected:
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                self.send_response(407)
                self.send_header("Proxy-Authenticate", 'Basic realm="proxy"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        host = urllib.parse.urlsplit(self.path).hostname
        if host != "127.0.0.1":
            return self.send(b"refused", 403)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        request = urllib.request.Request(self.path, data=body, method=self.command)
        for k, v in self.headers.items():
            if k.lower() not in ("proxy-authorization", "proxy-connection", "connection", "host"):
                request.add_header(k, v)
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request) as answer:
            data = answer.read()
            self.server.forwarded += 1
            self.send_response(answer.status)
            for k, v in answer.headers.items():
                if k.lower() not in ("content-length", "connection", "transfer-encoding"):
                    self.send_header(k, v)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--proxy", action="store_true")
    parser.add_argument("--proxy-auth")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.proxy = args.proxy
    server.proxy_auth = args.proxy_auth
    server.forwarded = 0
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Ends with the test that started it: its output pipe closing.
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
