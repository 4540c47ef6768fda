// tarsenn-preview: renders one type of the KestrafenLauncher module (or a
// scene file that uses it) to a PNG for review.
//
//   tarsenn-preview UiButton --set 'text="开始游戏"' --set 'variant="primary"' --out button.png
//   tarsenn-preview scenes/KitButtons.qml --theme phase --scale 130 --size 900x700 --out kit.png
//   tarsenn-preview UiDialogFooter --fill --size 600x58 --out footer.png
//   tarsenn-preview scenes/LauncherIconArt.qml --size 256x256 --transparent --out icon.png
//
// Items are centred at their implicit size (or --item-size, or --fill);
// popups and dialogs are parented to the window and opened; a type that is a
// window is rendered as it is. Runs offscreen with the software renderer by
// default; --rhi keeps the platform's graphics (for 3D, under xvfb-run).

#include "fakecontext.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

// Ties the module's statically linked plugin into the executable. Without this reference the
// linker may drop it, and neither AppTheme nor the module's types could be found at run time.
Q_IMPORT_QML_PLUGIN(KestrafenLauncherPlugin)

namespace {

// Set only by recordWarnings, so it stays false without --strict; main reads it at the very end.
bool warningSeen = false;
QtMessageHandler previousHandler = nullptr;

// The software scene graph cannot draw Qt Quick 3D; the 3D view says so once
// per window. That is the renderer, not the scene, so it does not count.
bool isSoftwareRendererNotice(const QString &message)
{
    // Matches parts of Qt's own message text, so a different wording in Qt would make the notice
    // count as a warning again.
    return message.contains(QLatin1String("QSGRendererInterface::isApiRhiBased"))
        || message.contains(QLatin1String("Qt Quick 3D is not functional in such an environment"));
}

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && !isSoftwareRendererNotice(message))
        warningSeen = true;
    previousHandler(type, context, message);
}

// "900x700" gives 900 by 700. "900" has one part and leaves both flags false; "0x700" parses but
// fails the range test. The output may have been written even when the result is false, so callers
// must not use it then.
bool parseSize(const QString &text, QSize *size)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    bool okWidth = false;
    bool okHeight = false;
    if (parts.size() == 2)
        *size = QSize(parts[0].toInt(&okWidth), parts[1].toInt(&okHeight));
    return okWidth && okHeight && size->width() > 0 && size->height() > 0;
}

// "name=JSON"; a value that is no JSON is taken as a plain string.
bool parseAssignment(const QString &text, QString *name, QVariant *value)
{
    // Splits at the first equals sign, so "text=a=b" gives the name "text" and the value "a=b". An
    // index of 0 would mean an empty name and is refused like a missing sign.
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    *name = text.left(equals).trimmed();
    const QString raw = text.mid(equals + 1);
    QJsonParseError error;
    // The parser wants an array or object at the top level, so the value is wrapped in brackets
    // and taken out again. 130 becomes [130] and yields a number; a bare primary becomes
    // [primary], which fails to parse and is kept as a string.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + raw.toUtf8() + "]", &error);
    *value = error.error == QJsonParseError::NoError ? document.array().at(0).toVariant() : QVariant(raw);
    return true;
}

// Runs the event loop for the given time so that timers, animations and repaints go on; a plain
// sleep would halt them.
void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

int fail(const QString &message)
{
    std::fprintf(stderr, "tarsenn-preview: %s\n", qPrintable(message));
    return 1;
}

} // namespace

// Works in one pass: options, fake context, language, theme, target object, window, pointer, grab,
// file. The order matters, because the target's bindings are first evaluated when it is created
// and should find the chosen language and theme already in place. Every error goes through fail(),
// which gives exit code 1.
int main(int argc, char *argv[])
{
    // Offscreen is chosen only when neither a platform nor a display is set, and it must be set
    // before the application object reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The looks under the pointer need hover, which offscreen reports as off.
    qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarsenn-preview"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a KestrafenLauncher type or scene file to a PNG."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("A type of the module (UiButton) or a .qml file."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("grid, graphite or phase."), QStringLiteral("id"), QStringLiteral("grid"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Font scale: 100, 115 or 130."), QStringLiteral("percent"), QStringLiteral("100"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1024x768"));
    const QCommandLineOption itemSizeOption(QStringLiteral("item-size"), QStringLiteral("Size of the item."), QStringLiteral("WxH"));
    const QCommandLineOption fillOption(QStringLiteral("fill"), QStringLiteral("The item fills the window."));
    const QCommandLineOption setOption(QStringLiteral("set"), QStringLiteral("Initial property, repeatable."), QStringLiteral("name=JSON"));
    const QCommandLineOption languageOption(QStringLiteral("language"), QStringLiteral("Language of the fake translation service."), QStringLiteral("code"));
    const QCommandLineOption translationsOption(QStringLiteral("translations"), QStringLiteral("JSON object of translations for --language."), QStringLiteral("file"));
    const QCommandLineOption windowSizeOption(QStringLiteral("launcher-window"), QStringLiteral("Window size the fake controller reports."), QStringLiteral("WxH"));
    const QCommandLineOption hoverOption(QStringLiteral("hover"), QStringLiteral("Move the pointer here before grabbing."), QStringLiteral("x,y"));
    const QCommandLineOption delayOption(QStringLiteral("delay"), QStringLiteral("Milliseconds to let animations settle."), QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption rhiOption(QStringLiteral("rhi"), QStringLiteral("Keep the platform's graphics instead of the software renderer."));
    const QCommandLineOption transparentOption(QStringLiteral("transparent"), QStringLiteral("Transparent window background (for artwork)."));
    const QCommandLineOption strictOption(QStringLiteral("strict"), QStringLiteral("Fail when any warning is logged."));
    parser.addOptions({outOption, themeOption, scaleOption, sizeOption, itemSizeOption, fillOption, setOption,
                       languageOption, translationsOption, windowSizeOption, hoverOption, delayOption, rhiOption,
                       transparentOption, strictOption});
    parser.process(app);

    if (parser.positionalArguments().size() != 1)
        return fail(QStringLiteral("name exactly one target (see --help)."));
    if (!parser.isSet(outOption))
        return fail(QStringLiteral("--out is required."));
    QSize windowSize;
    if (!parseSize(parser.value(sizeOption), &windowSize))
        return fail(QStringLiteral("--size wants WxH."));
    // Stays invalid when the option is absent, and the placing code below takes that as "not
    // given".
    QSize itemSize;
    if (parser.isSet(itemSizeOption) && !parseSize(parser.value(itemSizeOption), &itemSize))
        return fail(QStringLiteral("--item-size wants WxH."));
    QVariantMap properties;
    for (const QString &assignment : parser.values(setOption)) {
        QString name;
        QVariant value;
        if (!parseAssignment(assignment, &name, &value))
            return fail(QStringLiteral("--set wants name=JSON: %1").arg(assignment));
        properties.insert(name, value);
    }
    // Installed before the engine exists, so warnings from loading the module count as well. The
    // returned handler still prints every message.
    if (parser.isSet(strictOption))
        previousHandler = qInstallMessageHandler(recordWarnings);
    // Has to be chosen before the first window is created; later calls would have no effect on it.
    if (!parser.isSet(rhiOption))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // Declared before the component, the object and the window, so it is destroyed after them.
    QQmlEngine engine;
    installFakeContext(&engine);
    // The fakes are reached by name through the meta-object system, so the method names and
    // argument types used below must match theirs exactly.
    QObject *harness = engine.rootContext()->contextProperty(QStringLiteral("fakeHarness")).value<QObject *>();
    QObject *launcher = engine.rootContext()->contextProperty(QStringLiteral("launcher")).value<QObject *>();
    QObject *i18n = engine.rootContext()->contextProperty(QStringLiteral("i18n")).value<QObject *>();

    if (parser.isSet(windowSizeOption)) {
        QSize reported;
        if (!parseSize(parser.value(windowSizeOption), &reported))
            return fail(QStringLiteral("--launcher-window wants WxH."));
        QMetaObject::invokeMethod(launcher, "rememberCurrentWindowSize", Q_ARG(int, reported.width()), Q_ARG(int, reported.height()));
    }
    if (parser.isSet(languageOption)) {
        const QString code = parser.value(languageOption);
        // The table goes in before setLanguage, so that the language can be known when it is
        // chosen. Without --language the --translations option has no effect. A file that holds no
        // JSON object gives an empty table, not an error.
        if (parser.isSet(translationsOption)) {
            QFile file(parser.value(translationsOption));
            if (!file.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
            const QVariantMap table = QJsonDocument::fromJson(file.read(4 * 1024 * 1024)).toVariant().toMap();
            QMetaObject::invokeMethod(harness, "setTranslations", Q_ARG(QString, code), Q_ARG(QVariantMap, table));
        }
        bool applied = false;
        QMetaObject::invokeMethod(i18n, "setLanguage", Q_RETURN_ARG(bool, applied), Q_ARG(QString, code));
        if (!applied)
            return fail(QStringLiteral("the fake translation service knows no language %1").arg(code));
    }

    // This is the engine's one instance, the same that the target's bindings read, so setting it
    // here themes the whole preview.
    QObject *theme = engine.singletonInstance<QObject *>("KestrafenLauncher", "AppTheme");
    if (!theme)
        return fail(QStringLiteral("AppTheme is missing from the module."));
    theme->setProperty("themeId", parser.value(themeOption));
    theme->setProperty("fontScalePercent", parser.value(scaleOption).toInt());
    // The window root does this in the launcher; a preview has no root.
    QMetaObject::invokeMethod(launcher, "setTheme", Q_ARG(QString, parser.value(themeOption)));
    QMetaObject::invokeMethod(launcher, "setFontScalePercent", Q_ARG(int, parser.value(scaleOption).toInt()));

    const QString target = parser.positionalArguments().constFirst();
    QQmlComponent component(&engine);
    if (target.endsWith(QLatin1String(".qml")))
        component.loadUrl(QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath()));
    else
        component.loadFromModule("KestrafenLauncher", target);
    if (component.isError())
        return fail(component.errorString());

    // The --set values are applied during creation, which also satisfies required properties;
    // setting them afterwards would come too late for those.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties, engine.rootContext()));
    if (!object)
        return fail(component.errorString());

    // Used only when the target is not a window itself. Declared after object, so it goes first;
    // setParentItem makes no ownership, and the item is still freed by object alone.
    std::unique_ptr<QQuickWindow> ownWindow;
    QQuickWindow *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        ownWindow = std::make_unique<QQuickWindow>();
        window = ownWindow.get();
        window->setColor(theme->property("background").value<QColor>());
    }

    window->resize(windowSize);

    if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
        item->setParentItem(window->contentItem());
        if (parser.isSet(fillOption)) {
            item->setSize(windowSize);
        } else {
            // The explicit size wins. Otherwise an item that brings its own width and height keeps
            // them, and the implicit size is used only when one of them is zero or less.
            if (itemSize.isValid())
                item->setSize(itemSize);
            else if (item->width() <= 0 || item->height() <= 0)
                item->setSize(QSizeF(item->implicitWidth(), item->implicitHeight()));
            // Centres the item: 200 by 40 in a window of 1024 by 768 lands at 412, 364. An item
            // larger than the window gets a negative position and is cut equally on both sides.
            item->setPosition(QPointF((windowSize.width() - item->width()) / 2, (windowSize.height() - item->height()) / 2));
        }
    } else if (object->metaObject()->indexOfMethod("open()") >= 0 && object->metaObject()->indexOfProperty("parent") >= 0) {
        // A popup or dialog: open it over the window, as the launcher does.
        object->setProperty("parent", QVariant::fromValue(window->contentItem()));
        // Tested first because setProperty on an undeclared name would only add a dynamic property
        // that no binding reads.
        if (object->metaObject()->indexOfProperty("hostWindow") >= 0)
            object->setProperty("hostWindow", QVariant::fromValue(static_cast<QObject *>(window)));
        QMetaObject::invokeMethod(object.get(), "open");
    } else if (!qobject_cast<QQuickWindow *>(object.get())) {
        return fail(QStringLiteral("%1 is neither an item, a popup nor a window.").arg(target));
    }

    window->show();
    // Gives the window time to appear and lay out its items, so the pointer event below meets them
    // in their final places.
    settle(50);
    if (parser.isSet(hoverOption)) {
        const QStringList parts = parser.value(hoverOption).split(QLatin1Char(','));
        // Window coordinates, not the item's. A missing or unreadable part counts as 0, so "120"
        // means 120, 0.
        const QPointF point(parts.value(0).toDouble(), parts.value(1).toDouble());
        QMouseEvent move(QEvent::MouseMove, point, window->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QGuiApplication::sendEvent(window, &move);
    }
    // Comes after the pointer move, so that hover animations have run their course before the
    // grab.
    settle(parser.value(delayOption).toInt());

    QImage image = window->grabWindow();
    if (image.isNull())
        return fail(QStringLiteral("the window could not be grabbed."));
    if (parser.isSet(transparentOption)) {
        // Not every backend grabs alpha: render on black and on white and
        // recover each pixel's coverage from the difference.
        window->setColor(Qt::black);
        settle(100);
        // Dropping any alpha makes both grabs plain colours that can be subtracted. The scene must
        // look the same in both, because movement between them would be read as transparency.
        const QImage onBlack = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        window->setColor(Qt::white);
        settle(100);
        const QImage onWhite = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        image = QImage(onBlack.size(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb black = onBlack.pixel(x, y);
                const QRgb white = onWhite.pixel(x, y);
                // A pixel of coverage a adds 255 - a more on white than on black, so the
                // difference gives a back. Half-covered pure red reads 128,0,0 on black and
                // 255,127,127 on white: green differs by 127, so alpha is 128.
                const int alpha = std::clamp(255 - (qGreen(white) - qGreen(black)), 0, 255);
                const auto unpremultiply = [alpha](int channel) {
                    // On black a channel is already scaled by alpha, while ARGB32 wants it
                    // unscaled: 128 * 255 / 128 gives 255 again. An alpha of 0 would divide by
                    // zero and has no colour to recover.
                    return alpha == 0 ? 0 : std::clamp(channel * 255 / alpha, 0, 255);
                };
                image.setPixel(x, y, qRgba(unpremultiply(qRed(black)), unpremultiply(qGreen(black)),
                                           unpremultiply(qBlue(black)), alpha));
            }
        }
    }
    // Qt takes the image format from the file suffix, so the name has to end in .png to get a PNG.
    if (!image.save(parser.value(outOption)))
        return fail(QStringLiteral("cannot write %1").arg(parser.value(outOption)));
    // Checked after saving, so a strict run that fails still leaves the picture to look at.
    if (parser.isSet(strictOption) && warningSeen)
        return fail(QStringLiteral("warnings were logged (--strict)."));
    return 0;
}
