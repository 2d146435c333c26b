#!/usr/bin/env python3
"""An identity provider for the OAuth2 tests, on 127.0.0.1 only (standard library only).

Endpoints, as the gateway and Dovecot see them:
  GET  /authorize     the test plays the browser: answered 302 to redirect_uri with a code and
                      the same state; the code_challenge is kept for the token request
  POST /token         grant_type authorization_code (PKCE S256 checked), refresh_token (each
                      refresh returns a new refresh token and voids the old one), the device-code
                      grant, client_credentials
  POST /devicecode    the device authorization request (RFC 8628)
  POST /introspect    RFC 7662 for Dovecot's oauth2 passdb: {"active": true, "username": NAME}
                      for a live access token, {"active": false} otherwise (expired included)
Control endpoints for the tests (POST, form fields):
  /control/access-lifetime seconds=N    lifetime of access tokens issued from now on
  /control/user name=NAME               who signs in at /authorize (without login_hint), at a
                                        device approval and with client credentials
  /control/revoke user=NAME             voids every refresh token of NAME
  /control/fail-next what=malformed|status [status=N] [error=NAME] [description=TEXT]
                                        the next /token or /devicecode reply is not JSON, or has
                                        status N with {"error": NAME, "error_description": TEXT}
  /control/approve-device user_code=CODE
  GET /control/counts                   {"authorize": n, "token": n, "devicecode": n, ...}
  GET /control/last-authorize           the query of the last /authorize, as JSON
  GET /control/secrets                  every code, token, verifier and secret seen, as JSON
The chosen port is printed on stdout, alone on a line, once the server listens.
"""

import argparse
import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
state = {
    "access_lifetime": 3600,
    "user": "user@example.org",
    "codes": {},  # code -> {user, challenge, redirect_uri, client_id}
    "access": {},  # access token -> {user, expires}
    "refresh": {},  # refresh token -> user
    "devices": {},  # device code -> {user_code, approved_user, expires}
    "fail_next": None,
    "counts": {},
    "last_authorize": {},
    "secrets": set(),
}


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def new_secret(prefix):
    value = prefix + secrets.token_urlsafe(24)
    state["secrets"].add(value)
    return value


def count(name):
    state["counts"][name] = state["counts"].get(name, 0) + 1


def issue(user, with_refresh, with_id_token):
    access = new_secret("at-")
    state["access"][access] = {"user": user, "expires": time.time() + state["access_lifetime"]}
    reply = {"access_token": access, "token_type": "Bearer", "expires_in": state["access_lifetime"]}
    if with_refresh:
        refresh = new_secret("rt-")
        state["refresh"][refresh] = user
        reply["refresh_token"] = refresh
    if with_id_token:
        header = b64url(json.dumps({"alg": "none"}).encode())
        claims = b64url(json.dumps({"preferred_username": user}).encode())
        reply["id_token"] = header + "." + claims + "."
    return reply


def oauth_error(error, description=""):
    return 400, {"error": error, "error_description": description}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        sys.stderr.write("standin: " + (fmt % args) + "\n")

    def reply(self, status, body, content_type="application/json", headers=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length).decode("utf-8", "replace")
        return {k: v[0] for k, v in urllib.parse.parse_qs(raw, keep_blank_values=True).items()}

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}
        with lock:
            if url.path == "/authorize":
                count("authorize")
                return self.authorize(query)
            if url.path == "/control/counts":
                return self.reply(200, state["counts"])
            if url.path == "/control/last-authorize":
                return self.reply(200, state["last_authorize"])
            if url.path == "/control/secrets":
                return self.reply(200, sorted(state["secrets"]))
        self.reply(404, {"error": "not_found"})

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        fields = self.form()
        with lock:
            for name in ("client_secret", "code_verifier", "token", "refresh_token", "code"):
                if fields.get(name):
                    state["secrets"].add(fields[name])
            if path.startswith("/control/"):
                return self.control(path[len("/control/"):], fields)
            if path == "/introspect":
                count("introspect")
                return self.reply(200, self.introspect(fields))
            if path in ("/token", "/devicecode"):
                count(path[1:])
                failure = state["fail_next"]
                state["fail_next"] = None
                if failure is not None:
                    if failure["what"] == "malformed":
                        return self.reply(200, b'{"access_token": "at-cut', "application/json")
                    return self.reply(failure["status"], {
                        "error": failure["error"], "error_description": failure["description"]})
                if path == "/token":
                    status, body = self.token(fields)
                else:
                    status, body = self.device_authorization(fields)
                return self.reply(status, body)
        self.reply(404, {"error": "not_found"})

    def authorize(self, query):
        state["last_authorize"] = query
        redirect = query.get("redirect_uri", "")
        if not redirect.startswith("http://127.0.0.1:") or query.get("response_type") != "code":
            return self.reply(400, {"error": "invalid_request"})
        code = new_secret("code-")
        state["codes"][code] = {
            "user": query.get("login_hint") or state["user"],
            "challenge": query.get("code_challenge", ""),
            "method": query.get("code_challenge_method", ""),
            "redirect_uri": redirect,
            "client_id": query.get("client_id", ""),
        }
        location = redirect + "?" + urllib.parse.urlencode(
            {"code": code, "state": query.get("state", "")})
        self.reply(302, b"", "text/plain", [("Location", location)])

    def token(self, fields):
        grant = fields.get("grant_type", "")
        if not fields.get("client_id"):
            return oauth_error("invalid_client", "no client_id")
        if grant == "authorization_code":
            entry = state["codes"].pop(fields.get("code", ""), None)
            if entry is None:
                return oauth_error("invalid_grant", "unknown or used code")
            if entry["redirect_uri"] != fields.get("redirect_uri"):
                return oauth_error("invalid_grant", "AADSTS50011: redirect_uri differs")
            verifier = fields.get("code_verifier", "")
            if entry["method"] != "S256" or \
                    b64url(hashlib.sha256(verifier.encode()).digest()) != entry["challenge"]:
                return oauth_error("invalid_grant", "PKCE verification failed")
            return 200, issue(entry["user"], True, True)
        if grant == "refresh_token":
            user = state["refresh"].pop(fields.get("refresh_token", ""), None)
            if user is None:
                return oauth_error("invalid_grant",
                                   "AADSTS70000: The refresh token was revoked or is unknown.")
            return 200, issue(user, True, False)
        if grant == "urn:ietf:params:oauth:grant-type:device_code":
            device = state["devices"].get(fields.get("device_code", ""))
            if device is None:
                return oauth_error("invalid_grant", "unknown device code")
            if time.time() > device["expires"]:
                return oauth_error("expired_token")
            if device["approved_user"] is None:
                return oauth_error("authorization_pending")
            del state["devices"][fields["device_code"]]
            return 200, issue(device["approved_user"], True, True)
        if grant == "client_credentials":
            if not fields.get("client_secret"):
                return oauth_error("invalid_client", "AADSTS7000215: no client secret")
            return 200, issue(state["user"], False, False)
        return oauth_error("unsupported_grant_type")

    def device_authorization(self, fields):
        if not fields.get("client_id"):
            return oauth_error("invalid_client")
        device_code = new_secret("dc-")
        user_code = secrets.token_hex(4).upper()
        state["devices"][device_code] = {"user_code": user_code, "approved_user": None,
                                         "expires": time.time() + 900}
        host, port = self.server.server_address[:2]
        return 200, {"device_code": device_code, "user_code": user_code,
                     "verification_uri": "http://%s:%d/device" % (host, port),
                     "expires_in": 900, "interval": 1}

    def introspect(self, fields):
        entry = state["access"].get(fields.get("token", ""))
        if entry is None or time.time() >= entry["expires"]:
            return {"active": False}
        return {"active": True, "username": entry["user"]}

    def control(self, name, fields):
        if name == "access-lifetime":
            state["access_lifetime"] = int(fields["seconds"])
        elif name == "user":
            state["user"] = fields["name"]
        elif name == "revoke":
            state["refresh"] = {t: u for t, u in state["refresh"].items() if u != fields["user"]}
        elif name == "fail-next":
            state["fail_next"] = {"what": fields.get("what", "status"),
                                  "status": int(fields.get("status", "500")),
                                  "error": fields.get("error", "server_error"),
                                  "description": fields.get("description", "")}
        elif name == "approve-device":
            for device in state["devices"].values():
                if device["user_code"] == fields.get("user_code"):
                    device["approved_user"] = state["user"]
                    break
            else:
                return self.reply(404, {"error": "no such user_code"})
        else:
            return self.reply(404, {"error": "no such control"})
        self.reply(200, {"ok": True})


def end_with_parent():
    """A test program that crashes cannot stop its stand-in: it ends by itself then."""
    parent = os.getppid()
    while True:
        time.sleep(1)
        if os.getppid() != parent:
            os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    threading.Thread(target=end_with_parent, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
