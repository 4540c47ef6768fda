import QtQuick
import QtTest
import QtQuick3D
import "qrc:/qt/qml/KestrafenLauncher/Editor3D/CreatorTransformMath.js" as TransformMath

TestCase {
    name: "Editor3dTransformMath"

    function fuzzyArray(actual, expected, message) {
        verify(actual !== null, message + ": got null")
        compare(actual.length, expected.length, message)
        for (let i = 0; i < expected.length; ++i)
            fuzzyCompare(actual[i], expected[i], 0.000001, message + " [" + i + "]")
    }

    function test_normalizedRefusesDegenerateVectors_data() {
        return [
            { tag: "zero", value: [0, 0, 0], expected: null },
            { tag: "tiny", value: [0.00000001, 0, 0], expected: null },
            { tag: "infinite", value: [Infinity, 0, 0], expected: null },
            { tag: "plain", value: [3, 0, 4], expected: [0.6, 0, 0.8] }
        ]
    }
    function test_normalizedRefusesDegenerateVectors(data) {
        const result = TransformMath.normalized(data.value)
        if (data.expected === null)
            compare(result, null)
        else
            fuzzyArray(result, data.expected, data.tag)
    }

    function test_axisAndSnap() {
        compare(TransformMath.axis(0), [1, 0, 0])
        compare(TransformMath.axis(1), [0, 1, 0])
        compare(TransformMath.axis(5), [0, 0, 1])
        fuzzyCompare(TransformMath.snap(-0.25, 0.1), -0.2, 1e-9)
        fuzzyCompare(TransformMath.snap(0.24, 0.1), 0.2, 1e-9)
        fuzzyCompare(TransformMath.snap(0.36, 0.1), 0.4, 1e-9)
        compare(TransformMath.clamp(5, 10, 1), 10)
    }

    function test_validTransform_data() {
        const unit = [0, 0, 0, 1]
        return [
            { tag: "identity", t: [0, 0, 0], r: unit, s: [1, 1, 1], ok: true },
            { tag: "translation at the limit", t: [256, -256, 0], r: unit, s: [1, 1, 1], ok: true },
            { tag: "translation past the limit", t: [256.0001, 0, 0], r: unit, s: [1, 1, 1], ok: false },
            { tag: "scale at the limit", t: [0, 0, 0], r: unit, s: [100, 1, 1], ok: true },
            { tag: "scale zero", t: [0, 0, 0], r: unit, s: [0, 1, 1], ok: false },
            { tag: "negative scale", t: [0, 0, 0], r: unit, s: [1, -1, 1], ok: false },
            { tag: "rotation of three", t: [0, 0, 0], r: [0, 0, 1], s: [1, 1, 1], ok: false },
            { tag: "numeric string", t: ["1", 0, 0], r: unit, s: [1, 1, 1], ok: false },
            { tag: "not quite unit", t: [0, 0, 0], r: [0, 0, 0, Math.sqrt(1.0002)], s: [1, 1, 1], ok: false },
            { tag: "half length", t: [0, 0, 0], r: [0, 0, 0, Math.sqrt(0.5)], s: [1, 1, 1], ok: false },
            { tag: "NaN", t: [NaN, 0, 0], r: unit, s: [1, 1, 1], ok: false }
        ]
    }
    function test_validTransform(data) {
        compare(TransformMath.validTransform(data.t, data.r, data.s), data.ok)
    }

    function test_quaternionProductAndRotation() {
        compare(TransformMath.quaternionMultiply([0, 0, 0, 0], [0, 0, 0, 1]), null)
        // A quarter turn about Y takes +X to -Z.
        const quarterY = TransformMath.axisRotation(1, Math.PI / 2)
        fuzzyArray(TransformMath.rotated([1, 0, 0], quarterY), [0, 0, -1], "quarter Y")
        // a · b rotates by b first: the X quarter takes +Y to +Z, then the Y quarter takes +Z to +X.
        const quarterX = TransformMath.axisRotation(0, Math.PI / 2)
        const both = TransformMath.quaternionMultiply(quarterY, quarterX)
        fuzzyArray(TransformMath.rotated([0, 1, 0], both), [1, 0, 0], "composed")
    }

    function test_translationKeepingCenterKeepsThePoint() {
        const t0 = [1, 2, 3], r0 = [0, 0, 0, 1], s0 = [1, 1, 1]
        const r1 = TransformMath.axisRotation(2, 0.7), s1 = [2, 0.5, 3]
        const c = [0.4, -1, 2]
        const t1 = TransformMath.translationKeepingCenter(t0, r0, s0, r1, s1, c)
        const before = TransformMath.add(t0, TransformMath.rotated(TransformMath.componentMultiply(s0, c), r0))
        const after = TransformMath.add(t1, TransformMath.rotated(TransformMath.componentMultiply(s1, c), r1))
        fuzzyArray(after, before, "kept point")
    }

    function test_rays() {
        compare(TransformMath.closestAxisParameter([0, 0, 5], [0, 0, -1], [0, 0, 0], [0, 0, 1]), null)
        fuzzyCompare(TransformMath.closestAxisParameter([2, 0, 5], [0, 0, -1], [0, 0, 0], [1, 0, 0]), 2, 1e-9)
        compare(TransformMath.rayPlanePoint([0, 0, 5], [0, 0, 1], [0, 0, 0], [0, 0, 1]), null)
        compare(TransformMath.rayPlanePoint([0, 0, 5], [1, 0, 0], [0, 0, 0], [0, 0, 1]), null)
        fuzzyArray(TransformMath.rayPlanePoint([1, 1, 5], [0, 0, -1], [0, 0, 0], [0, 0, 1]), [1, 1, 0], "hit")
        fuzzyCompare(TransformMath.signedAngle([1, 0, 0], [0, 1, 0], [0, 0, 1]), Math.PI / 2, 1e-9)
        fuzzyCompare(TransformMath.signedAngle([1, 0, 0], [0, -1, 0], [0, 0, 1]), -Math.PI / 2, 1e-9)
    }

    function test_pointSegmentDistance() {
        compare(TransformMath.pointSegmentDistance(0, 0, { x: 5, y: 5 }, { x: 5, y: 5 }), Number.MAX_VALUE)
        fuzzyCompare(TransformMath.pointSegmentDistance(5, 3, { x: 0, y: 0 }, { x: 10, y: 0 }), 3, 1e-9)
        fuzzyCompare(TransformMath.pointSegmentDistance(-3, 4, { x: 0, y: 0 }, { x: 10, y: 0 }), 5, 1e-9)
        fuzzyCompare(TransformMath.pointSegmentDistance(13, 4, { x: 0, y: 0 }, { x: 10, y: 0 }), 5, 1e-9)
    }

    function test_eulerRoundTrip_data() {
        return [
            { tag: "pitch", e: [30, 0, 0] },
            { tag: "yaw", e: [0, -120, 0] },
            { tag: "roll", e: [0, 0, 45] },
            { tag: "all", e: [20, 35, -60] }
        ]
    }
    function test_eulerRoundTrip(data) {
        const q = TransformMath.quaternionFromEuler(data.e[0], data.e[1], data.e[2])
        fuzzyArray(TransformMath.eulerFromQuaternion(q).map(v => Math.round(v * 1e6) / 1e6), data.e, data.tag)
    }

    function test_eulerMatchesTheSceneConversion() {
        // Rotating Z first, then X, then Y, as the scene's own Euler conversion does.
        const q = TransformMath.quaternionFromEuler(90, 90, 0)
        const scene = Quaternion.fromEulerAngles(90, 90, 0)
        fuzzyCompare(q[3], scene.scalar, 1e-6)
        fuzzyCompare(q[0], scene.x, 1e-6)
        fuzzyCompare(q[1], scene.y, 1e-6)
        fuzzyCompare(q[2], scene.z, 1e-6)
    }
}
