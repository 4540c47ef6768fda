// Language packs and their run-time overlays, and the translation lookup built
// from what they hold. The input is the pack, optionally followed by the
// three bytes 00 FF 00 and an overlay.
#include "fuzztarget.h"

#include "services/languageservice.h"
#include "services/translationlookup.h"

namespace {

void fuzzLanguagePack(const QByteArray &input)
{
    static const QByteArray separator("\x00\xff\x00", 3);
    const qsizetype split = input.indexOf(separator);
    const QByteArray pack = split < 0 ? input : input.left(split);
    const QByteArray overlay = split < 0 ? QByteArray() : input.mid(split + separator.size());

    const QString path = QStringLiteral(":/languages/fuzz.json");
    LanguagePackReadResult read = LanguageService::parseLanguagePack(pack, path, true, true);
    if (!read.ok) {
        FUZZ_CHECK(!read.error.isEmpty());
        return;
    }
    FUZZ_CHECK(read.error.isEmpty());
    FUZZ_CHECK(!read.info.code.isEmpty() && !read.info.nativeName.isEmpty());
    FUZZ_CHECK(read.info.code == LanguageService::normalizeLanguageCode(read.info.code));
    LanguageService::mergeLanguageOverlay(overlay, &read.translations);

    TranslationLookup lookup;
    lookup.rebuild(read.translations);
    int looked = 0;
    for (auto it = read.translations.cbegin(); it != read.translations.cend() && looked < 64; ++it, ++looked) {
        const QString &key = it.key();
        // An exact key with a non-empty translation gives that translation
        // (an empty text stays empty whatever the pack says).
        if (!key.isEmpty() && !it.value().isEmpty())
            FUZZ_CHECK(lookup.text(key) == it.value());
        // Filled-in forms of the key, as the logic composes them at run time.
        QString filled = key;
        filled.replace(QStringLiteral("%1"), QStringLiteral("甲"));
        filled.replace(QStringLiteral("%2"), QStringLiteral("%1 乙"));
        lookup.text(filled);
        lookup.text(it.value());
        lookup.text(key + it.value());
    }
    FUZZ_CHECK(lookup.text(QString()).isEmpty());
    looksLikePathOrUrl(QString::fromUtf8(overlay.left(256)));
}

} // namespace

TARSENN_FUZZ_TARGET("languagepack", fuzzLanguagePack)
