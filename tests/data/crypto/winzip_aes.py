#!/usr/bin/python3
"""Independent implementation of the AES stream and of the stored password strings, used by the crypto tests
to check interoperability. Built only on the cryptography package's AES block cipher, HMAC and PBKDF2.

  winzip_aes.py encrypt PWDHEX MODE INFILE OUTFILE [SALTHEX]   exit 0
  winzip_aes.py decrypt PWDHEX MODE INFILE OUTFILE             exit 0, 2 = wrong password, 3 = bad code
  winzip_aes.py pwdencode KEYHEX PWDHEX                        prints the stored string
  winzip_aes.py pwddecode KEYHEX STRING                        prints the password as hex
"""

import base64
import os
import sys

from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC


def derive(password, salt, mode):
    klen = 8 * mode + 8
    kdf = PBKDF2HMAC(algorithm=hashes.SHA1(), length=2 * klen + 2, salt=salt, iterations=1000)
    keys = kdf.derive(password)
    return keys[:klen], keys[klen:2 * klen], keys[2 * klen:]


def ctr_xor(aes_key, data):
    enc = Cipher(algorithms.AES(aes_key), modes.ECB()).encryptor()
    blocks = (len(data) + 15) // 16
    counters = b"".join((i + 1).to_bytes(8, "little") + bytes(8) for i in range(blocks))
    stream = enc.update(counters) + enc.finalize()
    return bytes(a ^ b for a, b in zip(data, stream))


def mac(hmac_key, data):
    h = hmac.HMAC(hmac_key, hashes.SHA1())
    h.update(data)
    return h.finalize()[:10]


def encrypt(password, mode, plain, salt=None):
    salt = salt if salt is not None else os.urandom(4 * mode + 4)
    aes_key, hmac_key, verifier = derive(password, salt, mode)
    body = ctr_xor(aes_key, plain)
    return salt + verifier + body + mac(hmac_key, body)


def decrypt(password, mode, data):
    slen = 4 * mode + 4
    salt, verifier, body, code = data[:slen], data[slen:slen + 2], data[slen + 2:-10], data[-10:]
    aes_key, hmac_key, expected = derive(password, salt, mode)
    if verifier != expected:
        sys.exit(2)
    if mac(hmac_key, body) != code:
        sys.exit(3)
    return ctr_xor(aes_key, body)


def key_mode(key):
    return 1 if len(key) < 32 else (3 if len(key) >= 48 else 2)


def pwd_encode(key, password):
    text = password[:64]
    plain = bytes([len(text) + 33]) + text + b"#" * max(0, 64 - len(text) - 1)
    # The standard encoder: a final partial group is filled with zero bytes.
    return base64.a85encode(encrypt(key, key_mode(key), plain)).decode("ascii")


def pwd_decode(key, text):
    # The standard decoder: a final partial group is padded with "u".
    plain = decrypt(key, key_mode(key), base64.a85decode(text))
    if plain[0] <= 32:
        length, start = plain[0] * 256 + plain[1], 2
    else:
        length, start = plain[0] - 33, 1
    return plain[start:start + length]


def main():
    cmd = sys.argv[1]
    if cmd in ("encrypt", "decrypt"):
        password, mode = bytes.fromhex(sys.argv[2]), int(sys.argv[3])
        with open(sys.argv[4], "rb") as f:
            data = f.read()
        if cmd == "encrypt":
            salt = bytes.fromhex(sys.argv[6]) if len(sys.argv) > 6 else None
            out = encrypt(password, mode, data, salt)
        else:
            out = decrypt(password, mode, data)
        with open(sys.argv[5], "wb") as f:
            f.write(out)
    elif cmd == "pwdencode":
        print(pwd_encode(bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])))
    elif cmd == "pwddecode":
        print(pwd_decode(bytes.fromhex(sys.argv[2]), sys.argv[3]).hex())


if __name__ == "__main__":
    main()
