// Node editor server: the per-message rules of a layout snapshot exchange.
// The bridge only gates: it remembers no request, transfer or chunk.
#include "servers/nodeeditorlocalserver.h"

#include "servers/nodeeditorvalidators.h"

namespace {

// Judges each snapshot message by itself: direction, identifiers, format and size limits.
// validateLayoutSnapshotMessage is the entry point for local peers and for the upstream; it takes
// the sender's role and tests the common fields first, then those of the type, with the helpers
// above it doing the field checks. Since nothing is kept between messages, agreement between
// begin, chunks and end is not tested here. layoutSnapshotRejected builds the reply used when no
// game can answer.
bool isExactText(const QJsonObject &message, const char *key, const char *expected)
{
    const QJsonValue value = message.value(QLatin1StringView(key));
    return value.isString() && value.toString() == QLatin1String(expected);
}

bool isIdentifier(const QJsonValue &value)
{
    return value.isString() && isSafeIdentifier(value.toString(), 128);
}

// Takes 1 to 64 characters, starting with a lowercase letter or digit; dot, underscore and hyphen
// are allowed from the second on. "game_unavailable" passes, "_busy" and "Busy" fail.
bool isReasonCode(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString code = value.toString();
    if (code.isEmpty() || code.size() > 64)
        return false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        const bool lowerOrDigit = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (!lowerOrDigit && (i == 0 || (c != u'.' && c != u'_' && c != u'-')))
            return false;
    }
    return true;
}

// Absent, or a string of at most 512 characters; null fails.
bool isOptionalShortText(const QJsonObject &message, const char *key)
{
    if (!message.contains(QLatin1StringView(key)))
        return true;
    const QJsonValue value = message.value(QLatin1StringView(key));
    return value.isString() && value.toString().size() <= 512;
}

// Shared by begin and end, which must both carry the whole description. It allows at most 64
// chunks, 2 MiB compressed and 8 MiB unpacked. The sizes are only announced values; no payload is
// unpacked or hashed here.
bool hasTransferDescription(const QJsonObject &message)
{
    return isExactText(message, "snapshotFormat", "calder.layout.snapshot.v1")
        && isExactText(message, "encoding", "gzip+base64")
        && jsonIntegerInRange(message.value(QStringLiteral("chunkCount")), 1, 64)
        && jsonIntegerInRange(message.value(QStringLiteral("compressedBytes")), 1, 2097152)
        && jsonIntegerInRange(message.value(QStringLiteral("uncompressedBytes")), 1, 8388608)
        && message.value(QStringLiteral("sha256")).isString()
        && isSha256Hex(message.value(QStringLiteral("sha256")).toString());
}

} // namespace

// The order of the checks matters: requests are settled first, so everything after the role test
// is a response and must come from the game. On failure the text in error also serves callers as
// the close reason.
bool NodeEditorLocalServer::validateLayoutSnapshotMessage(const QJsonObject &message, const QString &role,
                                                          QString *error)
{
    const auto fail = [error](const char *text) {
        if (error)
            *error = QString::fromLatin1(text);
        return false;
    };
    // A wrong protocol and a bad requestId share one error text.
    if (!isExactText(message, "protocol", kProtocol) || !isIdentifier(message.value(QStringLiteral("requestId"))))
        return fail("layout snapshot requestId is invalid");

    const QJsonValue typeValue = message.value(QStringLiteral("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    if (type == QLatin1String("layout.snapshot.request")) {
        // Format and encoding are fixed, not negotiated: a request naming anything else is refused
        // before it reaches the game.
        if (role != QLatin1String("editor") || !isExactText(message, "capability", "layout.snapshot.v1")
            || !isExactText(message, "snapshotFormat", "calder.layout.snapshot.v1")
            || !isExactText(message, "encoding", "gzip+base64"))
            return fail("layout snapshot request metadata is invalid");
        return true;
    }
    if (role != QLatin1String("game"))
        return fail("layout snapshot response direction is invalid");

    if (type == QLatin1String("layout.snapshot.rejected")) {
        // A refusal can come before any transfer exists, so transferId may be missing; if the key
        // is present it must be valid, and null fails. The reason code is mandatory, both texts
        // are optional.
        if ((message.contains(QStringLiteral("transferId"))
             && !isIdentifier(message.value(QStringLiteral("transferId"))))
            || !isReasonCode(message.value(QStringLiteral("reasonCode"))) || !isOptionalShortText(message, "message")
            || !isOptionalShortText(message, "reason"))
            return fail("layout snapshot rejection is invalid");
        return true;
    }
    // From here on every type belongs to a running transfer, so the id is no longer optional.
    if (!isIdentifier(message.value(QStringLiteral("transferId"))))
        return fail("layout snapshot transferId is invalid");
    if (type == QLatin1String("layout.snapshot.begin")) {
        if (!hasTransferDescription(message))
            return fail("layout snapshot begin metadata is invalid");
        return true;
    }
    if (type == QLatin1String("layout.snapshot.chunk")) {
        const QJsonValue data = message.value(QStringLiteral("data"));
        // Indexes count from zero, so 63 is the last one under the limit of 64 chunks. An index
        // beyond the announced chunkCount still passes, as that count is not remembered.
        if (!jsonIntegerInRange(message.value(QStringLiteral("index")), 0, 63) || !data.isString()
            || !isCanonicalBase64(data.toString()))
            return fail("layout snapshot chunk is invalid");
        return true;
    }
    // An end message with a bad description falls through to the same failure as an unknown type.
    if (type == QLatin1String("layout.snapshot.end") && hasTransferDescription(message))
        return true;
    return fail("layout snapshot message type is invalid");
}

// Carries the same text under both message and reason, the two optional fields a rejection may
// have. There is no transferId, because the refusal comes before any transfer started.
QJsonObject NodeEditorLocalServer::layoutSnapshotRejected(const QString &requestId, const QString &reasonCode,
                                                          const QString &message)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("layout.snapshot.rejected")},
                       {QStringLiteral("protocol"), QLatin1String(kProtocol)},
                       {QStringLiteral("requestId"), requestId},
                       {QStringLiteral("reasonCode"), reasonCode},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("reason"), message}};
}
