// The converter's report as the launcher reads it: one line from a process
// that may be running a crafted model's code. The launcher turns a refusal
// into its own sentence with the line's detail as the value; the converter
// makes a name taken from the model plain before it becomes that detail.
#include "fuzztarget.h"

#include "converter/report.h"
#include "creator/converterrefusals.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool holdsChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

void fuzzConverterRefusal(const QByteArray &input)
{
    const QString sentence = converterRefusalMessage(input);
    const QJsonObject line = QJsonDocument::fromJson(input.trimmed()).object();
    const QString detail = line.value(QLatin1String("detail")).toString().trimmed();
    const QString message = line.value(QLatin1String("message")).toString().trimmed();
    if (!sentence.isEmpty()) {
        // Only a refusal line gets a sentence, and it is one of the launcher's.
        FUZZ_CHECK(line.value(QLatin1String("status")).toString() == QLatin1String("error"));
        FUZZ_CHECK(holdsChinese(sentence));
        // The converter's English never reaches the sentence; the detail is
        // the only text of the line that may.
        if (message.size() >= 12 && !detail.contains(message))
            FUZZ_CHECK(!sentence.contains(message));
        if (detail.isEmpty())
            FUZZ_CHECK(!sentence.contains(QLatin1String("%1")));
        FUZZ_CHECK(sentence.size() <= 200 + 130);
    }
    // The same bytes as a name from a model.
    const std::string plain = driftane::plainDetail(input.toStdString());
    const QByteArray plainBytes = QByteArray::fromStdString(plain);
    const QString text = QString::fromUtf8(plainBytes);
    FUZZ_CHECK(text.toUtf8() == plainBytes); // valid UTF-8
    qsizetype characters = 0;
    for (const char32_t c : text.toUcs4()) {
        FUZZ_CHECK(c >= 0x20 && !(c >= 0x7F && c < 0xA0));
        FUZZ_CHECK(!(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069) && c != 0xFEFF);
        ++characters;
    }
    FUZZ_CHECK(characters <= 65); // 64 and the mark of a cut
    FUZZ_CHECK(!text.startsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char(' ')));
    // It travels in the error line unchanged.
    const QJsonObject written =
        QJsonDocument::fromJson(QByteArray::fromStdString(driftane::errorLine("fbx_geometry_damaged", "m", plain)))
            .object();
    FUZZ_CHECK(written.value(QLatin1String("detail")).toString() == text);
}

} // namespace

TARSENN_FUZZ_TARGET("converterrefusal", fuzzConverterRefusal)
