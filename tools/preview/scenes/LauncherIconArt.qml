import QtQuick
import QtQuick.Shapes

// Artwork of qml/assets/launcher.ico: render at 256 × 256 with
//   tarsenn-preview tools/preview/scenes/LauncherIconArt.qml --size 256x256 --out icon.png
// and wrap the PNG in an ICO container (one 256 × 256 entry, PNG-compressed).
Item {
    implicitWidth: 256
    implicitHeight: 256

    Rectangle {
        anchors.fill: parent
        anchors.margins: 8
        radius: 52
        gradient: Gradient {
            GradientStop { position: 0; color: "#12303C" }
            GradientStop { position: 1; color: "#050B10" }
        }
        border.width: 4
        border.color: "#28D6C8"
    }

    Shape {
        anchors.fill: parent
        preferredRendererType: Shape.CurveRenderer
        ShapePath {
            strokeWidth: 6
            strokeColor: "#F4F8F9"
            joinStyle: ShapePath.RoundJoin
            fillGradient: LinearGradient {
                x1: 80; y1: 40; x2: 180; y2: 220
                GradientStop { position: 0; color: "#58E8DE" }
                GradientStop { position: 1; color: "#0B9292" }
            }
            startX: 150; startY: 38
            PathLine { x: 78; y: 142 }
            PathLine { x: 124; y: 142 }
            PathLine { x: 104; y: 222 }
            PathLine { x: 184; y: 114 }
            PathLine { x: 136; y: 114 }
            PathLine { x: 166; y: 38 }
            PathLine { x: 150; y: 38 }
        }
    }

    Repeater {
        model: ["#FFD447", "#37D67A", "#F05B65"]
        delegate: Rectangle {
            required property string modelData
            required property int index
            x: 38
            y: 150 + index * 22
            width: 30
            height: 12
            radius: 6
            color: modelData
        }
    }
}
