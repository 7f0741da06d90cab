/*
 * Checks Ed25519 detached signatures with libsodium: base64 keys and signatures are decoded only
 * at their exact sizes, libsodium is set up once per process, and a file is verified as one
 * message, read through a memory mapping or, failing that, read whole.
 */
#include "platform/appcast/Signature.h"

#include "platform/RegularFile.h"

#include <QFile>

#include <sodium.h>

#include <mutex>

namespace zendry::appcast {
namespace {

// call_once makes sodium_init run once even across threads; a failed setup is remembered, so every
// later check fails.
bool sodiumReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    return ready;
}

// A 32-byte key is 44 base64 characters; any decoding error or other decoded size gives none.
std::optional<QByteArray> decodeExact(const QString &base64, qsizetype size) {
    const QByteArray text = base64.trimmed().toLatin1();
    if (text.isEmpty()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size) return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> decodePublicKey(const QString &base64) { return decodeExact(base64, crypto_sign_PUBLICKEYBYTES); }
std::optional<QByteArray> decodeSignature(const QString &base64) { return decodeExact(base64, crypto_sign_BYTES); }

bool verifySignature(const QByteArray &message, const QByteArray &publicKey, const QByteArray &signature) {
    // The lengths are checked first because libsodium reads fixed-size key and signature buffers
    // from the bare pointers.
    if (!sodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

SignatureResult verifyFileSignature(const QString &filePath, const QByteArray &publicKey, const QByteArray &signature,
                                    const std::atomic<bool> *cancelled) {
    if (!sodiumReady()) return SignatureResult::Unreadable;
    QFile file;
    if (!platform::openRegularFile(file, filePath)) return SignatureResult::Unreadable;
    // Cancellation is looked at only here, once, before the whole file is verified.
    if (cancelled && cancelled->load()) return SignatureResult::Cancelled;
    const qint64 size = file.size();
    // An empty file is verified as an empty message without being mapped.
    if (size == 0) return verifySignature(QByteArray(), publicKey, signature) ? SignatureResult::Valid : SignatureResult::Invalid;
    // Ed25519 signs the whole message, so the whole file is needed at once; a mapping avoids a copy.
    uchar *data = file.map(0, size);
    if (!data) {
        const QByteArray bytes = file.readAll();
        // A short read counts as Unreadable, not as a bad signature.
        if (bytes.size() != size) return SignatureResult::Unreadable;
        return verifySignature(bytes, publicKey, signature) ? SignatureResult::Valid : SignatureResult::Invalid;
    }
    // This path calls libsodium on the mapping directly, so it repeats the length checks of
    // verifySignature.
    const bool ok = publicKey.size() == crypto_sign_PUBLICKEYBYTES && signature.size() == crypto_sign_BYTES &&
                    crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), data, quint64(size),
                                                reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
    file.unmap(data);
    return ok ? SignatureResult::Valid : SignatureResult::Invalid;
}

} // namespace zendry::appcast
