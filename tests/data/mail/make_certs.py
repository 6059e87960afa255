"""Writes the certificates of the mail TLS tests into the given folder, all valid for two days:

ca.pem                     a test CA
server.pem, server.key     a server certificate for "localhost" (and no IP address) from the test CA
stranger.pem, stranger.key a server certificate for "localhost" from another CA that nobody trusts
client.crt, client.key     a client certificate from the test CA; its key is encrypted with the given password

Usage: make_certs.py FOLDER KEY_PASSWORD
"""

import datetime
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID


def name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def certificate(subject, key, issuer, issuer_key, is_ca, usage=None, dns=None):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder()
               .subject_name(subject)
               .issuer_name(issuer)
               .public_key(key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - datetime.timedelta(hours=1))
               .not_valid_after(now + datetime.timedelta(days=2))
               .add_extension(x509.BasicConstraints(ca=is_ca, path_length=None), critical=True)
               .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False))
    if is_ca:
        builder = builder.add_extension(
            x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                          data_encipherment=False, key_agreement=False, key_cert_sign=True, crl_sign=True,
                          encipher_only=False, decipher_only=False), critical=True)
    else:
        builder = builder.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                                        critical=False)
        builder = builder.add_extension(x509.ExtendedKeyUsage([usage]), critical=False)
    if dns:
        builder = builder.add_extension(x509.SubjectAlternativeName([x509.DNSName(dns)]), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def write(folder, file_name, data):
    with open(os.path.join(folder, file_name), "wb") as f:
        f.write(data)


def write_pair(folder, cert_name, key_name, cert, key, password=None):
    write(folder, cert_name, cert.public_bytes(serialization.Encoding.PEM))
    encryption = (serialization.BestAvailableEncryption(password.encode()) if password
                  else serialization.NoEncryption())
    write(folder, key_name, key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                              encryption))


def main():
    folder, password = sys.argv[1], sys.argv[2]
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate(name("Mail Test CA"), ca_key, name("Mail Test CA"), ca_key, True)
    write(folder, "ca.pem", ca.public_bytes(serialization.Encoding.PEM))
    other_key = ec.generate_private_key(ec.SECP256R1())

    for file_name, issuer, issuer_key in (("server", ca, ca_key), ("stranger", name("Unknown CA"), other_key)):
        issuer_name = issuer.subject if isinstance(issuer, x509.Certificate) else issuer
        key = ec.generate_private_key(ec.SECP256R1())
        cert = certificate(name("localhost"), key, issuer_name, issuer_key, False, ExtendedKeyUsageOID.SERVER_AUTH,
                           "localhost")
        write_pair(folder, file_name + ".pem", file_name + ".key", cert, key)

    key = ec.generate_private_key(ec.SECP256R1())
    cert = certificate(name("Mail Test Client"), key, ca.subject, ca_key, False, ExtendedKeyUsageOID.CLIENT_AUTH)
    write_pair(folder, "client.crt", "client.key", cert, key, password)


if __name__ == "__main__":
    main()
