"""Prints a MIME file's structure as JSON: the decoded subject and, for every part, its content type, charset,
transfer encoding, file name and decoded payload (base64). Used by the mail tests to read what the mailer wrote."""

import base64
import email
import email.header
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
parts = []
for part in message.walk():
    payload = part.get_payload(decode=True) if not part.is_multipart() else b""
    parts.append({
        "type": part.get_content_type(),
        "charset": part.get_content_charset() or "",
        "cte": part.get("Content-Transfer-Encoding", ""),
        "filename": part.get_filename() or "",
        "payload": base64.b64encode(payload or b"").decode(),
    })
print(json.dumps({"subject": str(message["Subject"]), "from": str(message["From"]),
                  "to": str(message["To"]), "parts": parts}))
