.pragma library

// Vector, quaternion and ray primitives of the 3D editor's transform tools.
// Pure functions over plain arrays: vectors [x, y, z], quaternions [x, y, z, w].

var LENGTH_EPSILON = 0.0000001
var COUPLING_EPSILON = 0.0001
var SEGMENT_EPSILON = 0.00001

function add(a, b) { return [a[0] + b[0], a[1] + b[1], a[2] + b[2]] }
function subtract(a, b) { return [a[0] - b[0], a[1] - b[1], a[2] - b[2]] }
function multiply(a, s) { return [a[0] * s, a[1] * s, a[2] * s] }
function componentMultiply(a, b) { return [a[0] * b[0], a[1] * b[1], a[2] * b[2]] }
function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] }
function cross(a, b) {
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
}

function normalized(a) {
    var length = Math.sqrt(dot(a, a))
    if (!isFinite(length) || length <= LENGTH_EPSILON)
        return null
    return [a[0] / length, a[1] / length, a[2] / length]
}

function axis(index) {
    if (index === 0)
        return [1, 0, 0]
    if (index === 1)
        return [0, 1, 0]
    return [0, 0, 1]
}

function clamp(value, low, high) { return Math.max(low, Math.min(high, value)) }

// Math.round takes an exact half upwards, towards positive infinity.
function snap(value, increment) { return Math.round(value / increment) * increment }

function finiteArray(values, count) {
    if (!values || values.length !== count)
        return false
    for (var i = 0; i < count; ++i) {
        if (typeof values[i] !== "number" || !isFinite(values[i]))
            return false
    }
    return true
}

function validTransform(translation, rotation, scale) {
    if (!finiteArray(translation, 3) || !finiteArray(rotation, 4) || !finiteArray(scale, 3))
        return false
    for (var i = 0; i < 3; ++i) {
        if (Math.abs(translation[i]) > 256)
            return false
        if (!(scale[i] > 0) || scale[i] > 100)
            return false
    }
    var squared = rotation[0] * rotation[0] + rotation[1] * rotation[1]
            + rotation[2] * rotation[2] + rotation[3] * rotation[3]
    return isFinite(squared) && squared > LENGTH_EPSILON && Math.abs(squared - 1) < COUPLING_EPSILON
}

function quaternionNormalized(q) {
    var length = Math.sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3])
    if (!isFinite(length) || length < LENGTH_EPSILON)
        return null
    return [q[0] / length, q[1] / length, q[2] / length, q[3] / length]
}

function quaternionMultiply(a, b) {
    var ax = a[0], ay = a[1], az = a[2], aw = a[3]
    var bx = b[0], by = b[1], bz = b[2], bw = b[3]
    return quaternionNormalized([
        aw * bx + ax * bw + ay * bz - az * by,
        aw * by - ax * bz + ay * bw + az * bx,
        aw * bz + ax * by - ay * bx + az * bw,
        aw * bw - ax * bx - ay * by - az * bz
    ])
}

function axisRotation(index, radians) {
    var q = [0, 0, 0, Math.cos(radians / 2)]
    q[index] = Math.sin(radians / 2)
    return q
}

function rotated(v, q) {
    var u = [q[0], q[1], q[2]]
    var t = multiply(cross(u, v), 2)
    return add(add(v, multiply(t, q[3])), cross(u, t))
}

function translationKeepingCenter(t0, r0, s0, r1, s1, c) {
    return subtract(add(t0, rotated(componentMultiply(s0, c), r0)), rotated(componentMultiply(s1, c), r1))
}

function closestAxisParameter(origin, direction, pivot, axisDirection) {
    var coupling = dot(direction, axisDirection)
    var denominator = 1 - coupling * coupling
    if (!isFinite(denominator) || denominator < COUPLING_EPSILON)
        return null
    var w = subtract(origin, pivot)
    return (dot(axisDirection, w) - coupling * dot(direction, w)) / denominator
}

function rayPlanePoint(origin, direction, planePoint, normal) {
    var denominator = dot(direction, normal)
    if (!isFinite(denominator) || Math.abs(denominator) < COUPLING_EPSILON)
        return null
    var distance = dot(subtract(planePoint, origin), normal) / denominator
    if (!isFinite(distance) || distance <= 0)
        return null
    return add(origin, multiply(direction, distance))
}

function signedAngle(from, to, normal) {
    return Math.atan2(dot(normal, cross(from, to)), clamp(dot(from, to), -1, 1))
}

function pointSegmentDistance(x, y, first, last) {
    var dx = last.x - first.x
    var dy = last.y - first.y
    var squared = dx * dx + dy * dy
    if (squared < SEGMENT_EPSILON)
        return Number.MAX_VALUE
    var t = clamp(((x - first.x) * dx + (y - first.y) * dy) / squared, 0, 1)
    var ex = x - first.x - t * dx
    var ey = y - first.y - t * dy
    return Math.sqrt(ex * ex + ey * ey)
}

// Euler angles in degrees (X pitch, Y yaw, Z roll) to [x, y, z, w]: the
// rotation about Z first, then X, then Y, as the scene's own conversion does.
function quaternionFromEuler(xDegrees, yDegrees, zDegrees) {
    var toRadians = Math.PI / 180
    var q = quaternionMultiply(axisRotation(1, yDegrees * toRadians),
                               quaternionMultiply(axisRotation(0, xDegrees * toRadians),
                                                  axisRotation(2, zDegrees * toRadians)))
    return q === null ? [0, 0, 0, 1] : q
}

// [x, y, z, w] to Euler degrees [X, Y, Z], X within [-90, 90].
function eulerFromQuaternion(q) {
    var n = quaternionNormalized(q)
    if (n === null)
        return [0, 0, 0]
    var x = n[0], y = n[1], z = n[2], w = n[3]
    var sinPitch = -2 * (y * z - x * w)
    var pitch = Math.abs(sinPitch) >= 1 ? (sinPitch > 0 ? Math.PI / 2 : -Math.PI / 2) : Math.asin(sinPitch)
    var yaw, roll
    if (Math.abs(Math.abs(sinPitch) - 1) < 0.000001) {
        yaw = Math.atan2(-2 * (x * z - y * w), 1 - 2 * (y * y + z * z))
        roll = 0
    } else {
        yaw = Math.atan2(2 * (x * z + y * w), 1 - 2 * (x * x + y * y))
        roll = Math.atan2(2 * (x * y + z * w), 1 - 2 * (x * x + z * z))
    }
    var toDegrees = 180 / Math.PI
    return [pitch * toDegrees, yaw * toDegrees, roll * toDegrees]
}
