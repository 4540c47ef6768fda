/*
 * Reads the raw bytes of an FBX file, binary or text, and reports the mesh geometries it declares
 * without unpacking any array. One of two readers fills a shared Collected with geometries, model
 * ids and object links, and scanFbxDeclaration then resolves duplicate ids and marks the
 * geometries that hang below the root. Both readers stop quietly at data they cannot follow and
 * keep what they found before it. The readers hold views into the caller's buffer, which therefore
 * has to outlive the scan, while the resulting declaration owns its strings.
 */
#include "fbxdeclaration.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace driftane {

namespace {

// Compared by its strlen, so the literal's terminating zero takes no part in the match.
constexpr char BinaryMagic[] = "Kaydara FBX Binary";
// The version number fills the last four of these bytes, offsets 23 to 26, and the first record
// starts right after them.
constexpr std::size_t BinaryHeaderSize = 27;
// Deflate cannot expand data more than about 1032 to 1.
constexpr std::uint64_t MaxInflateRatio = 1032;
// Objects, a geometry, its layer elements, their arrays: nothing deeper is read.
constexpr int MaxScanDepth = 4;

// A link between two objects by id. The child hangs below the parent, and parent 0 is the root of
// the scene.
struct Connection
{
    std::int64_t child = 0;
    std::int64_t parent = 0;
};

// What both readers collect; turned into the declaration at the end.
struct Collected
{
    // Kept in file order with duplicate ids still in place; whether a geometry is connected is
    // settled after the whole file is read, because links may come after the objects they name.
    std::vector<FbxMeshGeometry> geometries;
    std::unordered_set<std::int64_t> models;
    std::vector<Connection> connections;
};

// Gives a declared name the form a scene's mesh names have, so the two can be compared. Binary
// "Cube\0\x01Geometry" and text "Geometry::Cube" both become "Cube"; a name without marker or
// prefix is returned unchanged.
std::string libraryMeshName(std::string name, bool binary)
{
    // The library turns the binary "Name\0\x01Geometry" into "Geometry::Name"
    // and then drops the class prefix.
    if (binary) {
        // The length is given explicitly because the marker begins with a zero byte, at which a
        // plain C string would already end.
        const std::size_t marker = name.find(std::string_view("\0\x01", 2));
        if (marker != std::string::npos)
            return name.substr(0, marker);
        return name;
    }
    constexpr std::string_view prefix = "Geometry::";
    if (name.compare(0, prefix.size(), prefix) == 0)
        name.erase(0, prefix.size());
    return name;
}

// --- binary ------------------------------------------------------------------

class BinaryScan
{
public:
    // Borrows the bytes and the collector; neither is copied, so both must live until run returns.
    BinaryScan(const unsigned char *data, std::size_t size, Collected &out) : m_data(data), m_size(size), m_out(out) {}

    // Walks the top-level records. Each accepted record ends beyond its own header, so pos moves
    // forward every round and the loop ends, at the latest, at the end of the data.
    void run()
    {
        if (m_size < BinaryHeaderSize)
            return;
        const std::uint32_t version = word(23);
        m_wide = version >= 7500;
        // A record header is three numbers and one name-length byte: 3 * 8 + 1 = 25 bytes from
        // version 7500 on, 3 * 4 + 1 = 13 before. This has to be set before the first readRecord,
        // which relies on it.
        m_header = m_wide ? 25 : 13;
        std::size_t pos = BinaryHeaderSize;
        Record record;
        while (pos < m_size && readRecord(pos, m_size, record)) {
            if (record.name == "Objects")
                scanObjects(record);
            else if (record.name == "Connections")
                scanConnections(record);
            pos = record.end;
        }
    }

private:
    // Positions are absolute offsets into the file, as is the end offset stored in the record
    // itself. The name is a view into the file's bytes.
    struct Record
    {
        std::size_t end = 0;
        std::uint64_t properties = 0;
        std::size_t propertiesStart = 0;
        std::size_t propertiesEnd = 0;
        std::size_t childrenEnd = 0; // children lie between propertiesEnd and here
        std::string_view name;
    };

    struct Property
    {
        char type = 0;
        std::size_t payload = 0; // first byte after the type
        std::size_t end = 0;
    };

    // Assembles a little-endian number from single bytes, so neither alignment nor the host's byte
    // order matters: 4C 1D 00 00 gives 7500. It checks no bounds; callers make sure four bytes are
    // there.
    std::uint32_t word(std::size_t at) const
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | m_data[at + std::size_t(i)];
        return v;
    }
    std::uint64_t doubleWord(std::size_t at) const
    {
        return std::uint64_t(word(at)) | (std::uint64_t(word(at + 4)) << 32);
    }

    // False at a null record and at anything that does not fit.
    bool readRecord(std::size_t pos, std::size_t limit, Record &r) const
    {
        // The order matters: with pos beyond limit, the unsigned subtraction would wrap to a huge
        // number and pass the size test.
        if (limit < pos || limit - pos < m_header)
            return false;
        const std::uint64_t end = m_wide ? doubleWord(pos) : word(pos);
        const std::uint64_t properties = m_wide ? doubleWord(pos + 8) : word(pos + 4);
        const std::uint64_t propertyBytes = m_wide ? doubleWord(pos + 16) : word(pos + 8);
        const std::size_t nameLength = m_data[pos + m_header - 1];
        const std::size_t nameStart = pos + m_header;
        // An end of 0 marks the null record that closes a list. The other two tests keep the
        // record inside its parent and its name inside the record, which also keeps the
        // subtraction from r.end below from wrapping.
        if (end == 0 || end > limit || end < nameStart + nameLength)
            return false;
        r.end = std::size_t(end);
        r.properties = properties;
        r.name = std::string_view(reinterpret_cast<const char *>(m_data) + nameStart, nameLength);
        r.propertiesStart = nameStart + nameLength;
        if (propertyBytes > r.end - r.propertiesStart)
            return false;
        r.propertiesEnd = r.propertiesStart + std::size_t(propertyBytes);
        r.childrenEnd = r.propertiesEnd;
        // Bytes left after the properties are children closed by a null record as long as a
        // header, which is cut off here. In a narrow file, a record "Objects" at 27 without
        // properties has its children start at 27 + 13 + 7 = 47; with an end of 1000 they stop at
        // 987.
        if (r.end > r.propertiesEnd) {
            if (r.end - r.propertiesEnd < m_header)
                return false;
            r.childrenEnd = r.end - m_header;
        }
        return true;
    }

    // The next property at pos, within a record's property bytes.
    bool readProperty(std::size_t pos, std::size_t limit, Property &p) const
    {
        if (pos >= limit)
            return false;
        p.type = char(m_data[pos]);
        p.payload = pos + 1;
        std::uint64_t length = 0;
        switch (p.type) {
        case 'C': length = 1; break;
        case 'Y': length = 2; break;
        case 'I': case 'F': length = 4; break;
        case 'D': case 'L': length = 8; break;
        case 'S': case 'R':
            if (limit - p.payload < 4)
                return false;
            // The length is summed in 64 bits, so a stored length close to 4 GiB cannot wrap to a
            // small one before the limit test below.
            length = 4 + std::uint64_t(word(p.payload));
            break;
        case 'f': case 'i': case 'd': case 'l': case 'b':
            if (limit - p.payload < 12)
                return false;
            // An array starts with three 32-bit words, namely element count, encoding and stored
            // byte length; the stored bytes follow these 12.
            length = 12 + std::uint64_t(word(p.payload + 8));
            break;
        default:
            return false;
        }
        if (length > limit - p.payload)
            return false;
        p.end = p.payload + std::size_t(length);
        return true;
    }

    // Properties vary in size and have no index, so reaching number index means stepping over
    // those before it. Fails when the record declares too few or one on the way does not fit.
    bool property(const Record &r, unsigned index, Property &p) const
    {
        std::size_t pos = r.propertiesStart;
        for (unsigned i = 0; i <= index; ++i) {
            if (i >= r.properties || !readProperty(pos, r.propertiesEnd, p))
                return false;
            pos = p.end;
        }
        return true;
    }

    // Accepts the 64-bit and the 32-bit integer type. The narrower one is sign-extended, so FF FF
    // FF FF yields -1; any other type fails and leaves value untouched.
    bool integerProperty(const Record &r, unsigned index, std::int64_t &value) const
    {
        Property p;
        if (!property(r, index, p))
            return false;
        if (p.type == 'L')
            value = std::int64_t(doubleWord(p.payload));
        else if (p.type == 'I')
            value = std::int32_t(word(p.payload));
        else
            return false;
        return true;
    }

    bool stringProperty(const Record &r, unsigned index, std::string &value) const
    {
        Property p;
        if (!property(r, index, p) || p.type != 'S')
            return false;
        // Skips the four-byte length prefix. The length is passed along because the string may
        // contain zero bytes, as object names do.
        value.assign(reinterpret_cast<const char *>(m_data) + p.payload + 4, p.end - p.payload - 4);
        return true;
    }

    // Checks the array header of every array property of the record: its
    // stored bytes must be able to hold the elements it declares.
    void checkArrays(const Record &r, FbxMeshGeometry &geometry) const
    {
        std::size_t pos = r.propertiesStart;
        Property p;
        // A declared property count larger than the bytes can hold does no harm to the loop, since
        // readProperty fails once the property bytes run out.
        for (std::uint64_t i = 0; i < r.properties && readProperty(pos, r.propertiesEnd, p); ++i) {
            pos = p.end;
            std::uint64_t stride = 0;
            switch (p.type) {
            case 'b': stride = 1; break;
            case 'f': case 'i': stride = 4; break;
            case 'd': case 'l': stride = 8; break;
            default: continue;
            }
            const std::uint64_t count = word(p.payload);
            const std::uint32_t encoding = word(p.payload + 4);
            const std::uint64_t stored = word(p.payload + 8);
            // Cannot overflow: a 32-bit count times at most 8 fits easily in 64 bits.
            const std::uint64_t bytes = count * stride;
            std::string problem;
            // Uncompressed, 300 doubles must store exactly 2400 bytes. Compressed, 100 stored
            // bytes may stand for at most 1032 * 101 = 104232 bytes, or 13029 doubles; the added 1
            // leaves slack for very short streams.
            if (bytes > 0xFFFFFFFFull)
                problem = "declares more elements than an array can hold";
            else if (encoding == 0 && bytes != stored)
                problem = "declares a size its stored bytes do not have";
            else if (encoding == 1 && bytes > MaxInflateRatio * (stored + 1))
                problem = "declares more elements than its compressed bytes can hold";
            else if (encoding > 1)
                problem = "uses an unknown encoding";
            // The first problem found in a geometry is the one reported; later ones do not replace
            // it.
            if (!problem.empty() && geometry.damage.empty())
                geometry.damage = "array " + std::string(r.name) + " " + problem;
        }
    }

    // Calls visit on each child record of parent, in order, up to the first
    // one that does not fit.
    template <typename Visit>
    void forEachChild(const Record &parent, Visit &&visit) const
    {
        std::size_t pos = parent.propertiesEnd;
        Record child;
        while (pos < parent.childrenEnd && readRecord(pos, parent.childrenEnd, child)) {
            pos = child.end;
            visit(child);
        }
    }

    // Starts at depth 1 with the geometry's direct children and recurses down to depth 3, checking
    // arrays at each level. The fixed depth also bounds the recursion when records are nested
    // deeply.
    void scanGeometryChildren(const Record &parent, FbxMeshGeometry &geometry, int depth) const
    {
        forEachChild(parent, [&](const Record &child) {
            checkArrays(child, geometry);
            if (depth == 1 && child.name == "PolygonVertexIndex") {
                Property p;
                // Takes the element count from the array header alone, so the indices are never
                // unpacked. There is one index per polygon corner.
                if (property(child, 0, p) && (p.type == 'i' || p.type == 'l'))
                    geometry.polygonVertices = word(p.payload);
            }
            if (depth + 1 < MaxScanDepth)
                scanGeometryChildren(child, geometry, depth + 1);
        });
    }

    // An object's first three properties are its id, name and category. Models contribute their
    // id, needed later to follow links; geometries of a category other than "Mesh" are passed
    // over.
    void scanObjects(const Record &objects)
    {
        forEachChild(objects, [&](const Record &object) {
            std::int64_t id = 0;
            if (!integerProperty(object, 0, id))
                return;
            if (object.name == "Model") {
                m_out.models.insert(id);
                return;
            }
            std::string category;
            std::string name;
            if (object.name != "Geometry" || !stringProperty(object, 2, category) || category != "Mesh")
                return;
            // A failed read is tolerated: the name stays empty and the geometry still counts.
            stringProperty(object, 1, name);
            FbxMeshGeometry geometry;
            geometry.id = id;
            geometry.meshName = libraryMeshName(name, true);
            scanGeometryChildren(object, geometry, 1);
            m_out.geometries.push_back(std::move(geometry));
        });
    }

    void scanConnections(const Record &connections)
    {
        forEachChild(connections, [&](const Record &c) {
            std::string kind;
            Connection link;
            // Keeps object-to-object links, given as "OO", child id and parent id. Links of
            // another kind or with another number of properties are ignored.
            if (c.name == "C" && c.properties == 3 && stringProperty(c, 0, kind) && kind == "OO"
                && integerProperty(c, 1, link.child) && integerProperty(c, 2, link.parent))
                m_out.connections.push_back(link);
        });
    }

    const unsigned char *m_data;
    std::size_t m_size;
    Collected &m_out;
    // Both start with the narrow layout and are replaced by run once the version is known.
    bool m_wide = false;
    std::size_t m_header = 13;
};

// --- text ----------------------------------------------------------------------

class TextScan
{
public:
    TextScan(const char *data, std::size_t size, Collected &out) : m_p(data), m_end(data + size), m_out(out) {}

    // Looks for keyed top-level scopes. The values after a key have to be consumed first, since
    // the opening bracket comes behind them; a key without a bracket is simply passed.
    void run()
    {
        for (;;) {
            const Token t = next();
            if (t.kind == Kind::End)
                return;
            if (t.kind != Kind::Key)
                continue;
            std::vector<Token> values;
            collectValues(values);
            if (peek().kind != Kind::Open)
                continue;
            next();
            if (t.text == "Objects")
                scanObjects();
            else if (t.text == "Connections")
                scanConnections();
            else
                skipScope();
        }
    }

private:
    enum class Kind { End, Key, Data, String, Comma, Open, Close };
    // The text is a view into the input, without quotes or a trailing colon, and is not
    // zero-terminated. Brackets and commas carry none.
    struct Token
    {
        Kind kind = Kind::End;
        std::string_view text;
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool endsWord(char c)
    {
        return isSpace(c) || c == ',' || c == '{' || c == '}' || c == ';' || c == '"' || c == ':';
    }

    // Makes one token and moves past it. "Vertices: *24 {" gives Key "Vertices", Data "*24" and
    // Open. Comments run from a semicolon to the line's end, and an unterminated string runs to
    // the end of the input.
    Token read()
    {
        for (;;) {
            while (m_p < m_end && isSpace(*m_p))
                ++m_p;
            if (m_p >= m_end)
                return {};
            if (*m_p != ';')
                break;
            while (m_p < m_end && *m_p != '\n')
                ++m_p;
        }
        const char c = *m_p;
        if (c == ',' || c == '{' || c == '}' || c == ':') {
            ++m_p;
            // A colon on its own separates nothing the scan needs.
            return { c == ',' ? Kind::Comma : c == '{' ? Kind::Open : c == '}' ? Kind::Close : Kind::Comma, {} };
        }
        if (c == '"') {
            const char *start = ++m_p;
            while (m_p < m_end && *m_p != '"')
                ++m_p;
            const std::string_view text(start, std::size_t(m_p - start));
            if (m_p < m_end)
                ++m_p;
            return { Kind::String, text };
        }
        // The character here is none that ends a word, so the loop below takes at least one and
        // the reader cannot stall.
        const char *start = m_p;
        while (m_p < m_end && !endsWord(*m_p))
            ++m_p;
        const std::string_view text(start, std::size_t(m_p - start));
        if (m_p < m_end && *m_p == ':') {
            ++m_p;
            return { Kind::Key, text };
        }
        return { Kind::Data, text };
    }

    Token next()
    {
        if (m_hasPeeked) {
            m_hasPeeked = false;
            return m_peeked;
        }
        return read();
    }

    // Reads one token ahead and keeps it until next hands it out. The reference points at the
    // single slot, so the following peek after a next overwrites it.
    const Token &peek()
    {
        if (!m_hasPeeked) {
            m_peeked = read();
            m_hasPeeked = true;
        }
        return m_peeked;
    }

    // The values after a key, up to the next key or bracket; only the first
    // few are kept.
    void collectValues(std::vector<Token> &values)
    {
        for (;;) {
            const Kind kind = peek().kind;
            if (kind == Kind::Comma) {
                next();
                continue;
            }
            // The token that ends the list stays peeked, so the caller can see whether it opens a
            // scope.
            if (kind != Kind::Data && kind != Kind::String)
                return;
            const Token t = next();
            if (values.size() < 8)
                values.push_back(t);
        }
    }

    // Skips to the bracket that closes the scope just opened. Arrays of a
    // large model are skipped here, byte by byte, without tokens.
    void skipScope()
    {
        // Starts at 1 because the caller has already taken the opening bracket.
        int depth = 1;
        // A peeked token lies behind m_p already, so the byte loop would miss it; its bracket has
        // to be counted here.
        if (m_hasPeeked) {
            m_hasPeeked = false;
            if (m_peeked.kind == Kind::Open)
                ++depth;
            else if (m_peeked.kind == Kind::Close && --depth == 0)
                return;
        }
        while (m_p < m_end) {
            const char c = *m_p++;
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0)
                    return;
            } else if (c == '"') {
                // Strings and comments are stepped over whole, so brackets inside them do not
                // change the depth.
                while (m_p < m_end && *m_p != '"')
                    ++m_p;
                if (m_p < m_end)
                    ++m_p;
            } else if (c == ';') {
                while (m_p < m_end && *m_p != '\n')
                    ++m_p;
            }
        }
    }

    // Succeeds only when the entire token is a number. The copy supplies the terminating zero
    // strtoull needs, and the limit of 24 characters keeps it inside the buffer. An id of
    // 18446744073709551615 becomes -1, the value the binary reader gets from the same 64 bits.
    static bool parseInteger(const Token &t, std::int64_t &value)
    {
        if (t.kind != Kind::Data || t.text.empty() || t.text.size() > 24)
            return false;
        char buffer[32];
        std::memcpy(buffer, t.text.data(), t.text.size());
        buffer[t.text.size()] = '\0';
        char *end = nullptr;
        // Ids are unsigned 64-bit numbers; kept as the same bits.
        const unsigned long long v = std::strtoull(buffer, &end, 10);
        if (end != buffer + t.text.size())
            return false;
        value = std::int64_t(v);
        return true;
    }

    // Walks the entries of the scope just opened, up to its closing bracket.
    // visit(key, values, scope) sees each keyed entry; scope says whether a
    // bracket follows it, already taken. A scope visit leaves unread is skipped:
    // visit returns true only when it read that scope to its end itself.
    template <typename Visit>
    void walkScope(Visit &&visit)
    {
        for (;;) {
            const Token t = next();
            if (t.kind == Kind::End || t.kind == Kind::Close)
                return;
            if (t.kind == Kind::Open) {
                skipScope();
                continue;
            }
            if (t.kind != Kind::Key)
                continue;
            std::vector<Token> values;
            collectValues(values);
            const bool scope = peek().kind == Kind::Open;
            if (scope)
                next();
            // The visit must run first, whether or not there is a scope. Returning true without
            // having read the scope would make the walk take that scope's closing bracket for its
            // own and stop early.
            if (!visit(t, values, scope) && scope)
                skipScope();
        }
    }

    void scanObjects()
    {
        walkScope([this](const Token &key, const std::vector<Token> &values, bool scope) {
            std::int64_t id = 0;
            const bool hasId = !values.empty() && parseInteger(values[0], id);
            // Falls through to the test below, which returns false for a model, so its scope is
            // skipped by walkScope.
            if (hasId && key.text == "Model")
                m_out.models.insert(id);
            if (!hasId || !scope || key.text != "Geometry" || values.size() < 3 || values[2].text != "Mesh")
                return false;
            FbxMeshGeometry geometry;
            geometry.id = id;
            geometry.meshName = libraryMeshName(std::string(values[1].text), false);
            // The opening bracket is already taken, and scanGeometry reads up to the matching
            // closing one; that is what makes returning true correct here.
            scanGeometry(geometry);
            m_out.geometries.push_back(std::move(geometry));
            return true;
        });
    }

    void scanGeometry(FbxMeshGeometry &geometry)
    {
        // Arrays are written with their length first, so "*24" declares 24 polygon corners.
        // Returning false has the array's contents skipped without making tokens of them. A count
        // of 2^63 or more turns negative in parseInteger and is dropped.
        walkScope([&geometry](const Token &key, const std::vector<Token> &values, bool) {
            if (key.text == "PolygonVertexIndex" && !values.empty() && values[0].text.size() > 1
                && values[0].text.front() == '*') {
                std::int64_t count = 0;
                if (parseInteger({ Kind::Data, values[0].text.substr(1) }, count) && count > 0)
                    geometry.polygonVertices = std::uint64_t(count);
            }
            return false;
        });
    }

    void scanConnections()
    {
        walkScope([this](const Token &key, const std::vector<Token> &values, bool) {
            Connection link;
            if (key.text == "C" && values.size() == 3 && values[0].kind == Kind::String && values[0].text == "OO"
                && parseInteger(values[1], link.child) && parseInteger(values[2], link.parent))
                m_out.connections.push_back(link);
            return false;
        });
    }

    const char *m_p;
    const char *m_end;
    Collected &m_out;
    Token m_peeked;
    bool m_hasPeeked = false;
};

// Which models the library reaches: those linked to the root (id 0) directly
// or through other models.
std::unordered_set<std::int64_t> reachableModels(const Collected &c)
{
    // Holds links whose child is a model; a parent may have several, hence the multimap.
    std::unordered_multimap<std::int64_t, std::int64_t> children;
    for (const Connection &link : c.connections) {
        if (c.models.count(link.child))
            children.emplace(link.parent, link.child);
    }
    std::unordered_set<std::int64_t> reached;
    // The root seeds the search but is not inserted into reached for that, so a link straight to
    // the root does not by itself attach a geometry.
    std::vector<std::int64_t> stack{ 0 };
    while (!stack.empty()) {
        const std::int64_t parent = stack.back();
        stack.pop_back();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            // Pushing a model only on its first insertion makes the search end even when links
            // form a cycle.
            if (reached.insert(it->second).second)
                stack.push_back(it->second);
        }
    }
    return reached;
}

} // namespace

// Counts geometries that should appear in the imported scene: connected, and with enough corners
// for at least one triangle.
unsigned FbxDeclaration::expectedMeshes() const
{
    unsigned count = 0;
    for (const FbxMeshGeometry &g : meshGeometries)
        count += g.connected && g.polygonVertices >= 3 ? 1 : 0;
    return count;
}

std::uint64_t FbxDeclaration::declaredTriangles() const
{
    // Text files declare counts of up to 63 bits: the sum stops at the
    // largest value rather than wrapping round below the budget.
    std::uint64_t total = 0;
    for (const FbxMeshGeometry &g : meshGeometries) {
        if (!g.connected)
            continue;
        // A low estimate for larger polygons: a cube of six quads has 24 corners and counts as 8,
        // though it splits into 12 triangles.
        const std::uint64_t triangles = g.polygonVertices / 3;
        // Compares against the room left instead of adding first, because the sum itself could
        // already have wrapped.
        total = triangles > std::numeric_limits<std::uint64_t>::max() - total
            ? std::numeric_limits<std::uint64_t>::max()
            : total + triangles;
    }
    return total;
}

// Describes the same geometry firstDamaged returns, and gives an empty string when there is none.
std::string FbxDeclaration::damage() const
{
    const FbxMeshGeometry *g = firstDamaged();
    return g != nullptr ? "geometry '" + g->meshName + "': " + g->damage : std::string();
}

// Damage in an unconnected geometry is disregarded. The pointer refers into meshGeometries and
// stays valid while that vector lives unchanged.
const FbxMeshGeometry *FbxDeclaration::firstDamaged() const
{
    for (const FbxMeshGeometry &g : meshGeometries) {
        if (g.connected && !g.damage.empty())
            return &g;
    }
    return nullptr;
}

FbxDeclaration scanFbxDeclaration(const char *data, std::size_t size)
{
    FbxDeclaration declaration;
    Collected collected;
    // The size is tested first so the comparison never reads past a short input. Anything without
    // the magic goes to the text reader.
    declaration.binary = size >= std::strlen(BinaryMagic) && std::memcmp(data, BinaryMagic, std::strlen(BinaryMagic)) == 0;
    if (declaration.binary)
        BinaryScan(reinterpret_cast<const unsigned char *>(data), size, collected).run();
    else
        TextScan(data, size, collected).run();

    // Of two objects with one id the library keeps the later.
    std::unordered_map<std::int64_t, std::size_t> latest;
    // Later indices overwrite earlier ones: if entries 0 and 2 share id 7, latest[7] ends as 2 and
    // the loop below drops entry 0.
    for (std::size_t i = 0; i < collected.geometries.size(); ++i)
        latest[collected.geometries[i].id] = i;
    const std::unordered_set<std::int64_t> reached = reachableModels(collected);
    // Ids with a link to a reached model as parent. One such link is enough, however many others
    // the object has.
    std::unordered_set<std::int64_t> attached;
    for (const Connection &link : collected.connections) {
        if (reached.count(link.parent))
            attached.insert(link.child);
    }
    for (std::size_t i = 0; i < collected.geometries.size(); ++i) {
        FbxMeshGeometry &g = collected.geometries[i];
        // A geometry whose id a model also uses is left out too, as links to that id could not be
        // told apart.
        if (latest[g.id] != i || collected.models.count(g.id))
            continue;
        // Looked up before the move below, after which g no longer holds its strings.
        g.connected = attached.count(g.id) > 0;
        declaration.meshGeometries.push_back(std::move(g));
    }
    return declaration;
}

} // namespace driftane
