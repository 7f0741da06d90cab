// Ed25519 signatures of downloaded updates (libsodium).
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

namespace zendry::appcast {

// Decodes a base64 Ed25519 public key (32 bytes) or signature (64 bytes); none when the text is
// not strict base64 or has the wrong length.
std::optional<QByteArray> decodePublicKey(const QString &base64);
std::optional<QByteArray> decodeSignature(const QString &base64);

enum class SignatureResult { Valid, Invalid, Unreadable, Cancelled };

// Checks the detached signature over the whole file. Safe to run on any thread.
SignatureResult verifyFileSignature(const QString &filePath, const QByteArray &publicKey, const QByteArray &signature,
                                    const std::atomic<bool> *cancelled = nullptr);
bool verifySignature(const QByteArray &message, const QByteArray &publicKey, const QByteArray &signature);

} // namespace zendry::appcast
