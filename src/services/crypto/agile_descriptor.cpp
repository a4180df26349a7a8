// The XML descriptor of agile (4.4) encryption.

#include "services/crypto/encryption_info.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <optional>

namespace vx::crypto {

namespace {

// The uri value that marks a <keyEncryptor> as the password one; inside any other encryptor,
// <encryptedKey> is skipped.
const QLatin1String
    kPasswordEncryptor("http://schemas.microsoft.com/office/2006/keyEncryptor/password");
// Office's descriptors are a few kilobytes; this is far above any of them.
constexpr qsizetype kMaxDescriptorSize = 1 << 20;

// The first problem found, as a status and a message the caller passes on unchanged.
struct Failure {
    InfoStatus status;
    QString text;
};

// Reads one element's attributes and records only the first problem in `failure`, while still
// returning a value, so a caller can read a batch of fields and check `failure` once after them.
class Attributes {
public:
    Attributes(const QXmlStreamAttributes& attributes, const char* element)
        : attributes_(attributes), element_(element) {}

    // A missing attribute is recorded as damage and yields an empty string. number and base64 then
    // also reject it, but the first message is the one kept.
    QString text(const char* name) {
        if (!attributes_.hasAttribute(QLatin1String(name)))
            damaged(
                QStringLiteral("<%1> lacks %2").arg(QLatin1String(element_), QLatin1String(name)));
        return attributes_.value(QLatin1String(name)).toString();
    }
    // An out-of-range value is recorded and clamped, so keyBits="99999" with 8..4096 gives 4096;
    // text that is not a number gives 0.
    int number(const char* name, int low, int high) {
        const QString t = text(name);
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok);
        // The !failure test keeps a missing attribute from being reported a second time as
        // malformed.
        if (!failure && (!ok || n < low || n > high))
            damaged(QStringLiteral("<%1> has %2=\"%3\"")
                        .arg(QLatin1String(element_), QLatin1String(name), t.left(40)));
        return ok ? int(std::clamp<qlonglong>(n, low, high)) : 0;
    }
    // Decoding aborts on any character outside base64, and an empty result counts as damage, so a
    // value that passes is never empty.
    QByteArray base64(const char* name) {
        const QString t = text(name);
        auto decoded =
            QByteArray::fromBase64Encoding(t.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!failure && (!decoded || decoded.decoded.isEmpty()))
            damaged(QStringLiteral("<%1> has a damaged %2")
                        .arg(QLatin1String(element_), QLatin1String(name)));
        return decoded.decoded;
    }

    std::optional<Failure> failure;

private:
    // Only the first call stores its text; later ones leave it.
    void damaged(const QString& text) {
        if (!failure) failure = Failure{InfoStatus::Damaged, text};
    }
    QXmlStreamAttributes attributes_;
    const char* element_;
};

// Both SHA-1 spellings map to one algorithm; any other name gives nullopt, which read_key_params
// reports as Unsupported.
std::optional<HashAlgorithm> hash_named(const QString& name) {
    if (name == u"SHA1" || name == u"SHA-1") return HashAlgorithm::Sha1;
    if (name == u"SHA256") return HashAlgorithm::Sha256;
    if (name == u"SHA384") return HashAlgorithm::Sha384;
    if (name == u"SHA512") return HashAlgorithm::Sha512;
    return std::nullopt;
}

// The parameters <keyData> and the password's <encryptedKey> share.
std::optional<Failure> read_key_params(Attributes& a, AgileKeyParams* params) {
    // Every attribute is read before failure is checked, so the message names the first missing or
    // malformed one in this order.
    const int salt_size = a.number("saltSize", 1, 65536);
    params->block_size = a.number("blockSize", 2, 4096);
    params->key_bits = a.number("keyBits", 8, 4096);
    const int stated_hash_size = a.number("hashSize", 1, 65536);
    const QString cipher = a.text("cipherAlgorithm");
    const QString chaining = a.text("cipherChaining");
    const QString hash_name = a.text("hashAlgorithm");
    params->salt = a.base64("saltValue");
    if (a.failure) return a.failure;

    // Unsupported marks an algorithm this code cannot use; the Damaged checks below mark values
    // that contradict AES or each other.
    if (cipher != u"AES")
        return Failure{InfoStatus::Unsupported,
                       QStringLiteral("the cipher %1").arg(cipher.left(40))};
    if (chaining != u"ChainingModeCBC")
        return Failure{InfoStatus::Unsupported,
                       QStringLiteral("the chaining mode %1").arg(chaining.left(40))};
    const auto hash = hash_named(hash_name);
    if (!hash)
        return Failure{InfoStatus::Unsupported,
                       QStringLiteral("the hash algorithm %1").arg(hash_name.left(40))};
    params->hash = *hash;
    if (params->key_bits != 128 && params->key_bits != 192 && params->key_bits != 256)
        return Failure{InfoStatus::Damaged,
                       QStringLiteral("an AES key of %1 bits").arg(params->key_bits)};
    if (params->block_size != 16)
        return Failure{InfoStatus::Damaged,
                       QStringLiteral("an AES block of %1 bytes").arg(params->block_size)};
    // The stated size must match the named algorithm, so SHA256 with hashSize="20" is Damaged,
    // because hash_size gives 32.
    if (stated_hash_size != hash_size(*hash))
        return Failure{
            InfoStatus::Damaged,
            QStringLiteral("%1 claims %2-byte hashes").arg(hash_name).arg(stated_hash_size)};
    // The decoded salt must have exactly saltSize bytes.
    if (params->salt.size() != salt_size)
        return Failure{InfoStatus::Damaged, QStringLiteral("a salt of %1 bytes where %2 are stated")
                                                .arg(params->salt.size())
                                                .arg(salt_size)};
    return std::nullopt;
}

// An encrypted value holds whole cipher blocks and at least `least` bytes.
bool holds(const QByteArray& value, int least, int block_size) {
    // With a 16-byte block and a least of 32, 48 bytes pass but 40 do not, since 40 is not a
    // multiple of 16.
    return value.size() >= least && value.size() % block_size == 0;
}

} // namespace

// Streams through start and end elements, filling `info` as it goes. Only the first <keyData> and
// the first <encryptedKey> inside a password <keyEncryptor> count, while a later <dataIntegrity>
// overwrites an earlier one.
InfoStatus parse_agile_descriptor(QByteArrayView xml, EncryptionInfo* info, QString* message) {
    auto fail = [&](InfoStatus status, const QString& text) {
        if (message) *message = text;
        return status;
    };
    if (xml.size() > kMaxDescriptorSize)
        return fail(InfoStatus::Damaged, QStringLiteral("the encryption description is too large"));

    QXmlStreamReader reader(xml.toByteArray());
    bool have_key_data = false;
    bool have_password = false;
    bool in_password_encryptor = false;
    while (!reader.atEnd()) {
        // Only start elements carry attributes; the end of a <keyEncryptor> closes the password
        // scope, so an <encryptedKey> after it is ignored.
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            if (reader.isEndElement() && reader.name() == u"keyEncryptor")
                in_password_encryptor = false;
            continue;
        }
        const QStringView name = reader.name();
        if (name == u"keyData" && !have_key_data) {
            Attributes a(reader.attributes(), "keyData");
            if (auto f = read_key_params(a, &info->data_key)) return fail(f->status, f->text);
            // The data key's size becomes the file-wide key_bits.
            info->key_bits = info->data_key.key_bits;
            have_key_data = true;
        } else if (name == u"dataIntegrity") {
            Attributes a(reader.attributes(), "dataIntegrity");
            info->encrypted_hmac_key = a.base64("encryptedHmacKey");
            info->encrypted_hmac_value = a.base64("encryptedHmacValue");
            if (a.failure) return fail(a.failure->status, a.failure->text);
        } else if (name == u"keyEncryptor") {
            // Set on every <keyEncryptor> start, so a following non-password encryptor clears it.
            in_password_encryptor =
                reader.attributes().value(QLatin1String("uri")) == kPasswordEncryptor;
        } else if (name == u"encryptedKey" && in_password_encryptor && !have_password) {
            Attributes a(reader.attributes(), "encryptedKey");
            // Any non-negative int is taken here; the kMaxSpinCount cap is applied after the whole
            // document is read.
            info->spin_count = a.number("spinCount", 0, std::numeric_limits<int>::max());
            info->encrypted_verifier_input = a.base64("encryptedVerifierHashInput");
            info->encrypted_verifier_value = a.base64("encryptedVerifierHashValue");
            info->encrypted_key_value = a.base64("encryptedKeyValue");
            // The base64 problems are reported before read_key_params reuses the same Attributes
            // for the shared parameters.
            if (a.failure) return fail(a.failure->status, a.failure->text);
            if (auto f = read_key_params(a, &info->password_key)) return fail(f->status, f->text);
            have_password = true;
        }
    }
    // A reader error is checked only after the loop, so a document that breaks after a valid
    // <keyData> and <encryptedKey> still fails here.
    if (reader.hasError())
        return fail(
            InfoStatus::Damaged,
            QStringLiteral("the encryption description is damaged: %1").arg(reader.errorString()));
    if (!have_key_data)
        return fail(InfoStatus::Damaged,
                    QStringLiteral("the encryption description lacks <keyData>"));
    // Without a password encryptor the file can only be opened by another kind of key encryptor,
    // reported as Unsupported.
    if (!have_password)
        return fail(InfoStatus::Unsupported,
                    QStringLiteral("the file is encrypted for certificates, not with a password"));
    if (info->spin_count > kMaxSpinCount)
        return fail(InfoStatus::Unsupported,
                    QStringLiteral("the password asks for %1 rounds of key stretching, more than "
                                   "the %2 Excel allows")
                        .arg(info->spin_count)
                        .arg(kMaxSpinCount));

    const AgileKeyParams& p = info->password_key;
    const AgileKeyParams& d = info->data_key;
    // These are the sizes OfficeKey::unlock later decrypts and slices: the verifier input must
    // hold the salt, the value a full hash, the key value the data key, each in whole blocks of
    // the password key.
    if (!holds(info->encrypted_verifier_input, p.salt.size(), p.block_size) ||
        !holds(info->encrypted_verifier_value, hash_size(p.hash), p.block_size) ||
        !holds(info->encrypted_key_value, d.key_bits / 8, p.block_size))
        return fail(InfoStatus::Damaged,
                    QStringLiteral("the password's encrypted keys are cut short"));
    // Both HMAC fields come from one <dataIntegrity>, whose base64 reads reject empty values, so
    // they are either both empty or both set; each must hold one data-key hash.
    const bool has_integrity = !info->encrypted_hmac_key.isEmpty();
    if (has_integrity && (!holds(info->encrypted_hmac_key, hash_size(d.hash), d.block_size) ||
                          !holds(info->encrypted_hmac_value, hash_size(d.hash), d.block_size)))
        return fail(InfoStatus::Damaged, QStringLiteral("the integrity check is cut short"));
    return InfoStatus::Ok;
}

} // namespace vx::crypto
