// Seed pictures of the development server: DLC covers, scenario covers, map
// thumbnails, mod icons and group QR pictures, drawn from their names at the
// first request and kept in memory. The server links no GUI library, so the
// pictures are written by a small PNG encoder (zlib through qCompress).
#include "tools/devplatform/devplatform.h"
#include "tools/devplatform/routegroups.h"

#include <QCryptographicHash>
#include <QHash>
#include <QHttpHeaders>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QtEndian>

#include <array>
#include <cmath>
#include <memory>

namespace {

using Status = QHttpServerResponse::StatusCode;

struct DevRgb
{
    quint8 r = 0, g = 0, b = 0;
};

quint32 devPngCrc(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void appendDevPngChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    QByteArray body(type, 4);
    body += data;
    const quint32 length = qToBigEndian(quint32(data.size()));
    png.append(reinterpret_cast<const char *>(&length), 4);
    png += body;
    const quint32 crc = qToBigEndian(devPngCrc(body));
    png.append(reinterpret_cast<const char *>(&crc), 4);
}

// An 8-bit RGB picture; pixels row by row.
QByteArray encodeDevPng(int width, int height, const QList<DevRgb> &pixels)
{
    QByteArray raw;
    raw.reserve(height * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const DevRgb &p = pixels.at(y * width + x);
            raw.append(char(p.r)).append(char(p.g)).append(char(p.b));
        }
    }
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    // qCompress puts the length before the zlib stream PNG wants.
    const QByteArray zlib = qCompress(raw, 9).mid(4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendDevPngChunk(png, "IHDR", header);
    appendDevPngChunk(png, "IDAT", zlib);
    appendDevPngChunk(png, "IEND", {});
    return png;
}

DevRgb devMix(DevRgb a, DevRgb b, double t)
{
    t = qBound(0.0, t, 1.0);
    return {quint8(a.r + (b.r - a.r) * t), quint8(a.g + (b.g - a.g) * t), quint8(a.b + (b.b - a.b) * t)};
}

// A square QR-like picture: three finder marks and modules from the name.
// It stands in for a group's code; it does not decode.
QByteArray drawDevQr(const QByteArray &seed)
{
    constexpr int modules = 29;
    constexpr int quiet = 4;
    constexpr int scale = 6;
    constexpr int size = (modules + 2 * quiet) * scale;
    const QByteArray bits = QCryptographicHash::hash(seed, QCryptographicHash::Sha512)
        + QCryptographicHash::hash(seed + "+", QCryptographicHash::Sha512);
    const auto finder = [](int x, int y) -> int {
        for (const auto &[fx, fy] : {std::pair{0, 0}, std::pair{modules - 7, 0}, std::pair{0, modules - 7}}) {
            const int dx = x - fx, dy = y - fy;
            if (dx >= -1 && dx <= 7 && dy >= -1 && dy <= 7) {
                if (dx < 0 || dy < 0 || dx > 6 || dy > 6)
                    return 0;
                const int ring = qMin(qMin(dx, dy), qMin(6 - dx, 6 - dy));
                return ring == 1 ? 0 : 1;
            }
        }
        return -1;
    };
    QList<DevRgb> pixels(size * size, DevRgb{255, 255, 255});
    for (int my = 0; my < modules; ++my) {
        for (int mx = 0; mx < modules; ++mx) {
            int dark = finder(mx, my);
            if (dark < 0) {
                const int index = my * modules + mx;
                dark = (quint8(bits.at((index / 8) % bits.size())) >> (index % 8)) & 1;
            }
            if (!dark)
                continue;
            for (int y = 0; y < scale; ++y) {
                for (int x = 0; x < scale; ++x)
                    pixels[((my + quiet) * scale + y) * size + (mx + quiet) * scale + x] = DevRgb{17, 24, 39};
            }
        }
    }
    return encodeDevPng(size, size, pixels);
}

// A landscape picture in colours taken from the name: sky, hills, a line of
// pylons and a substation block, so covers and thumbnails differ at a glance.
QByteArray drawDevScene(const QByteArray &seed, int width, int height)
{
    const QByteArray h = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    const auto byte = [&h](int i) { return quint8(h.at(i % h.size())); };
    const DevRgb skyTop{quint8(20 + byte(0) % 40), quint8(40 + byte(1) % 60), quint8(90 + byte(2) % 100)};
    const DevRgb skyLow{quint8(120 + byte(3) % 100), quint8(150 + byte(4) % 80), quint8(170 + byte(5) % 70)};
    const DevRgb hill{quint8(30 + byte(6) % 60), quint8(90 + byte(7) % 90), quint8(40 + byte(8) % 50)};
    const DevRgb ground{quint8(hill.r / 2), quint8(hill.g / 2), quint8(hill.b / 2)};
    const DevRgb steel{226, 232, 240};
    const DevRgb accent{quint8(200 + byte(9) % 56), quint8(120 + byte(10) % 100), quint8(byte(11) % 80)};
    const double phase = byte(12) / 40.0;
    const double horizon = height * (0.55 + (byte(13) % 15) / 100.0);
    const int pylonGap = width / (3 + byte(14) % 3);

    QList<DevRgb> pixels(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double hillTop = horizon - height * 0.12 * (1 + std::sin(x * 6.283 / width * 1.5 + phase)) / 2.0;
            DevRgb p = y < hillTop ? devMix(skyTop, skyLow, double(y) / hillTop)
                                   : devMix(hill, ground, (y - hillTop) / qMax(1.0, height - hillTop));
            // Pylons and the wire between them.
            const int px = x % pylonGap;
            const double wire = horizon - height * 0.32 + 6.0 * std::pow((px - pylonGap / 2.0) / (pylonGap / 2.0), 2);
            if (std::abs(y - wire) < 1.0)
                p = steel;
            if (px >= pylonGap / 2 - 1 && px <= pylonGap / 2 + 1 && y > horizon - height * 0.32 && y < horizon)
                p = steel;
            // The substation.
            const int bx = int(width * 0.62), by = int(horizon - height * 0.16);
            if (x >= bx && x < bx + width / 5 && y >= by && y < horizon)
                p = (x - bx) % 8 < 2 || (y - by) % 8 < 2 ? accent : devMix(steel, ground, 0.35);
            pixels[y * width + x] = p;
        }
    }
    return encodeDevPng(width, height, pixels);
}

// The picture a name asks for: "qr-…" a QR stand-in, "cover-…" a 16:9
// cover, "map-…" a 3:2 thumbnail, "icon-…" a square icon; nothing else.
QByteArray drawDevImage(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(qr|cover|map|icon)-[a-z0-9-]{1,48}\\.png\\z"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    const QString kind = match.captured(1);
    const QByteArray seed = name.toUtf8();
    if (kind == QLatin1String("qr"))
        return drawDevQr(seed);
    if (kind == QLatin1String("cover"))
        return drawDevScene(seed, 480, 270);
    if (kind == QLatin1String("map"))
        return drawDevScene(seed, 300, 200);
    return drawDevScene(seed, 160, 160);
}

QHttpServerResponse devImageResponse(const QByteArray &png)
{
    QHttpServerResponse response("image/png", png);
    QHttpHeaders headers = response.headers();
    headers.replaceOrAppend(QHttpHeaders::WellKnownHeader::CacheControl, "max-age=3600");
    response.setHeaders(std::move(headers));
    return response;
}

} // namespace

void addImageRoutes(DevPlatform &platform)
{
    auto cache = std::make_shared<QHash<QString, QByteArray>>();
    platform.http().route(QStringLiteral("/dev-images/<arg>"), QHttpServerRequest::Method::Get,
                          [cache](const QString &name) {
                              auto it = cache->constFind(name);
                              if (it == cache->constEnd()) {
                                  const QByteArray png = drawDevImage(name);
                                  if (png.isEmpty())
                                      return QHttpServerResponse(Status::NotFound);
                                  // Any name draws a picture; only the first few are kept.
                                  if (cache->size() >= 256)
                                      return devImageResponse(png);
                                  it = cache->insert(name, png);
                              }
                              return devImageResponse(*it);
                          });
}

