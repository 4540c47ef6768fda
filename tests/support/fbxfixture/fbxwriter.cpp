/*
 * Turns a tree of nodes into FBX bytes. The static factories each fill a tagged value, and write()
 * passes every top-level node to one of two recursive writers, text or binary, which append to a
 * single output buffer. The binary writer stores absolute end offsets taken from that buffer's
 * size, so the buffer must begin with the file header and hold nothing else before it. The damage
 * settings of a value matter only where arrays are written.
 */
#include "fbxwriter.h"

#include <QtEndian>

#include <cmath>

namespace FbxWriter {

Value Value::int32(qint32 v)
{
    Value value;
    value.kind = Kind::Int32;
    value.integer = v;
    return value;
}

Value Value::int64(qint64 v)
{
    Value value;
    value.kind = Kind::Int64;
    value.integer = v;
    return value;
}

Value Value::real(double v)
{
    Value value;
    value.kind = Kind::Double;
    value.number = v;
    return value;
}

Value Value::string(const QByteArray &v)
{
    Value value;
    value.kind = Kind::String;
    value.text = v;
    return value;
}

Value Value::objectName(const QByteArray &category, const QByteArray &name)
{
    Value value;
    value.kind = Kind::ObjectName;
    value.category = category;
    value.text = name;
    return value;
}

Value Value::intArray(const QList<qint32> &v)
{
    Value value;
    value.kind = Kind::Int32Array;
    value.ints = v;
    return value;
}

Value Value::doubleArray(const QList<double> &v)
{
    Value value;
    value.kind = Kind::DoubleArray;
    value.doubles = v;
    return value;
}

// Looks at direct children only. The pointer leads into the children list, so appending to that
// list afterwards may invalidate it.
Node *Node::child(const QByteArray &childName)
{
    for (Node &c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

Node node(const QByteArray &name, const QList<Value> &values, const QList<Node> &children)
{
    return Node{ name, values, children };
}

Node property(const QByteArray &name, const QByteArray &type, const QByteArray &label, const QByteArray &flags,
              const QList<Value> &values)
{
    QList<Value> all{ Value::string(name), Value::string(type), Value::string(label), Value::string(flags) };
    all.append(values);
    return node("P", all);
}

namespace {

// --- text form ---------------------------------------------------------------

QByteArray textNumber(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    // Seventeen significant digits are enough to read back the same double; 0.1 becomes
    // 0.10000000000000001.
    return QByteArray::number(v, 'g', 17);
}

QByteArray textScalar(const Value &value)
{
    switch (value.kind) {
    case Value::Kind::Int32:
    case Value::Kind::Int64:
        return QByteArray::number(value.integer);
    case Value::Kind::Double:
        return textNumber(value.number);
    case Value::Kind::String:
        return '"' + value.text + '"';
    case Value::Kind::ObjectName:
        return '"' + value.category + "::" + value.text + '"';
    // Arrays have no inline form: writeText gives them a block of their own, and only when the
    // array is the node's sole value.
    default:
        return {};
    }
}

bool isArray(const Value &value)
{
    return value.kind == Value::Kind::Int32Array || value.kind == Value::Kind::DoubleArray;
}

qint64 elementCount(const Value &value)
{
    return value.kind == Value::Kind::Int32Array ? value.ints.size() : value.doubles.size();
}

void writeText(QByteArray &out, const Node &n, int depth)
{
    const QByteArray indent(depth, '\t');
    out += indent + n.name + ": ";
    if (n.values.size() == 1 && isArray(n.values.first())) {
        const Value &array = n.values.first();
        // Any negative declaredCount means the real count. Three integers with a declaredCount of
        // 5 are headed "*5" but still list three numbers.
        const qint64 count = array.declaredCount >= 0 ? array.declaredCount : elementCount(array);
        out += '*' + QByteArray::number(count) + " {\n" + indent + "\ta: ";
        QByteArrayList items;
        if (array.kind == Value::Kind::Int32Array) {
            for (qint32 v : array.ints)
                items.append(QByteArray::number(v));
        } else {
            for (double v : array.doubles)
                items.append(textNumber(v));
        }
        out += items.join(',') + '\n' + indent + "}\n";
        return;
    }
    QByteArrayList items;
    for (const Value &value : n.values)
        items.append(textScalar(value));
    out += items.join(", ");
    // A node with neither values nor children still gets an empty pair of braces, matching the
    // null record that writeBinary gives it.
    if (n.children.isEmpty() && !n.values.isEmpty()) {
        out += '\n';
        return;
    }
    out += " {\n";
    for (const Node &c : n.children)
        writeText(out, c, depth + 1);
    out += indent + "}\n";
}

// --- binary form -------------------------------------------------------------

template <typename T>
void put(QByteArray &out, T v)
{
    char bytes[sizeof(T)];
    qToLittleEndian(v, bytes);
    out.append(bytes, sizeof(T));
}

// Overwrites bytes that are already there, so the buffer must reach at least sizeof(T) bytes past
// the position.
template <typename T>
void patch(QByteArray &out, qsizetype at, T v)
{
    qToLittleEndian(v, out.data() + at);
}

// Collects the elements in a separate buffer first, because their byte length is stored ahead of
// them. Three plain integers give 'i', count 3, encoding 0, length 12 and then the 12 bytes.
void writeBinaryArray(QByteArray &out, const Value &value, bool compress)
{
    QByteArray raw;
    if (value.kind == Value::Kind::Int32Array) {
        out += 'i';
        for (qint32 v : value.ints)
            put(raw, v);
    } else {
        out += 'd';
        for (double v : value.doubles)
            put(raw, v);
    }
    // Only the count can be overridden; the byte length that follows always describes the bytes
    // really stored.
    const qint64 count = value.declaredCount >= 0 ? value.declaredCount : elementCount(value);
    put(out, quint32(count));
    if (!compress) {
        put(out, quint32(0));
        put(out, quint32(raw.size()));
        out += raw;
        return;
    }
    // qCompress puts the length in front of a zlib stream; FBX stores the stream.
    QByteArray stream = qCompress(raw, 9).mid(4);
    // With more than 8 bytes, the four changed ones lie inside the stream and after its two-byte
    // zlib header: for 9 bytes they are 3 to 6. The length stays the same, so the damage shows
    // only on decompression.
    if (value.garbleCompressed && stream.size() > 8) {
        for (qsizetype i = stream.size() / 3; i < stream.size() / 3 + 4; ++i)
            stream[i] = char(stream[i] ^ 0x5a);
    }
    put(out, quint32(1));
    put(out, quint32(stream.size()));
    out += stream;
}

void writeBinaryValue(QByteArray &out, const Value &value, bool compress)
{
    switch (value.kind) {
    case Value::Kind::Int32:
        out += 'I';
        put(out, qint32(value.integer));
        break;
    case Value::Kind::Int64:
        out += 'L';
        put(out, qint64(value.integer));
        break;
    case Value::Kind::Double:
        out += 'D';
        put(out, value.number);
        break;
    case Value::Kind::String:
        out += 'S';
        put(out, quint32(value.text.size()));
        out += value.text;
        break;
    case Value::Kind::ObjectName: {
        // The separator starts with a zero byte, so its length is given explicitly. "Body" in
        // "Geometry" takes 4 + 2 + 8 = 14 bytes.
        const QByteArray text = value.text + QByteArray("\0\x01", 2) + value.category;
        out += 'S';
        put(out, quint32(text.size()));
        out += text;
        break;
    }
    case Value::Kind::Int32Array:
    case Value::Kind::DoubleArray:
        writeBinaryArray(out, value, compress);
        break;
    }
}

// As long as the header of a nameless node: three 32-bit fields and one byte for the name length.
constexpr int NullRecordSize = 13;

// Writes zeros for the two sizes not yet known and fills them in once the content is there. A node
// "P" with one Int32 at offset 27 has a 14-byte header and 5 property bytes, so its end offset is
// 46.
void writeBinary(QByteArray &out, const Node &n, bool compress)
{
    const qsizetype start = out.size();
    put(out, quint32(0)); // end offset, patched below
    put(out, quint32(n.values.size()));
    put(out, quint32(0)); // property list length, patched below
    // The name length has a single byte, so a name may have at most 255 bytes.
    out += char(n.name.size());
    out += n.name;
    const qsizetype propertiesStart = out.size();
    for (const Value &value : n.values)
        writeBinaryValue(out, value, compress);
    // Must come before the children are written, or their bytes would count as properties.
    patch(out, start + 8, quint32(out.size() - propertiesStart));
    if (!n.children.isEmpty() || n.values.isEmpty()) {
        for (const Node &c : n.children)
            writeBinary(out, c, compress);
        out += QByteArray(NullRecordSize, '\0');
    }
    // Measured from the start of the file and including the children and their null record; a
    // reader uses it to skip the node.
    patch(out, start, quint32(out.size()));
}

} // namespace

QByteArray write(const QList<Node> &document, Encoding encoding)
{
    QByteArray out;
    if (encoding == Encoding::Text) {
        out = "; FBX 7.4.0 project file\n; written by the test fixture\n\n";
        for (const Node &n : document)
            writeText(out, n, 0);
        return out;
    }
    // The explicit length keeps the zero bytes at the end of the signature.
    out = QByteArray("Kaydara FBX Binary  \0\x1a\0", 23);
    // For this version the node header fields are 32 bits wide, as writeBinary writes them.
    put(out, quint32(7400));
    for (const Node &n : document)
        writeBinary(out, n, encoding == Encoding::BinaryCompressed);
    // Ends the top-level list the way a null record ends a list of children.
    out += QByteArray(NullRecordSize, '\0');
    return out;
}

} // namespace FbxWriter
