pragma ComponentBehavior: Bound

import QtQuick
import QtQuick3D

// Helper geometry of the 3D editor: world axes, the legacy single collision
// box, node markers and the selection box of a part without its own mesh.
Node {
    id: helpers

    required property Item editor
    required property Node contentRoot

    component EdgeBox: Node {
        id: box
        property vector3d size: Qt.vector3d(1, 1, 1)
        property real thickness: 0.004
        property Material material

        Repeater3D {
            model: 4
            delegate: Model {
                required property int index
                source: "#Cube"
                pickable: false
                castsShadows: false
                receivesShadows: false
                materials: box.material
                position: Qt.vector3d(0, ((index & 1) ? 0.5 : -0.5) * box.size.y, ((index & 2) ? 0.5 : -0.5) * box.size.z)
                scale: Qt.vector3d(box.size.x / 100, box.thickness / 100, box.thickness / 100)
            }
        }
        Repeater3D {
            model: 4
            delegate: Model {
                required property int index
                source: "#Cube"
                pickable: false
                castsShadows: false
                receivesShadows: false
                materials: box.material
                position: Qt.vector3d(((index & 1) ? 0.5 : -0.5) * box.size.x, 0, ((index & 2) ? 0.5 : -0.5) * box.size.z)
                scale: Qt.vector3d(box.thickness / 100, box.size.y / 100, box.thickness / 100)
            }
        }
        Repeater3D {
            model: 4
            delegate: Model {
                required property int index
                source: "#Cube"
                pickable: false
                castsShadows: false
                receivesShadows: false
                materials: box.material
                position: Qt.vector3d(((index & 1) ? 0.5 : -0.5) * box.size.x, ((index & 2) ? 0.5 : -0.5) * box.size.y, 0)
                scale: Qt.vector3d(box.thickness / 100, box.thickness / 100, box.size.z / 100)
            }
        }
    }

    DefaultMaterial { id: collisionEdgeMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#FFB52E" }
    DefaultMaterial { id: xAxisMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#F25D6B" }
    DefaultMaterial { id: yAxisMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#55D98A" }
    DefaultMaterial { id: zAxisMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#4D9DFF" }
    DefaultMaterial { id: nodeMarkerMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#38E8D1" }
    DefaultMaterial { id: selectedNodeMarkerMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#FFB52E" }
    DefaultMaterial { id: selectionOutlineMaterial; lighting: DefaultMaterial.NoLighting; diffuseColor: "#FFD02E" }

    Node {
        objectName: "creatorAxesHelper"
        visible: helpers.editor.showAxes
        readonly property real length: helpers.editor.axisLength
        readonly property real thickness: helpers.editor.axisThickness

        Model {
            source: "#Cube"
            pickable: false
            castsShadows: false
            receivesShadows: false
            materials: xAxisMaterial
            position: Qt.vector3d(parent.length * 0.5, 0, 0)
            scale: Qt.vector3d(parent.length / 100, parent.thickness / 100, parent.thickness / 100)
        }
        Model {
            source: "#Cube"
            pickable: false
            castsShadows: false
            receivesShadows: false
            materials: yAxisMaterial
            position: Qt.vector3d(0, parent.length * 0.5, 0)
            scale: Qt.vector3d(parent.thickness / 100, parent.length / 100, parent.thickness / 100)
        }
        Model {
            source: "#Cube"
            pickable: false
            castsShadows: false
            receivesShadows: false
            materials: zAxisMaterial
            position: Qt.vector3d(0, 0, parent.length * 0.5)
            scale: Qt.vector3d(parent.thickness / 100, parent.thickness / 100, parent.length / 100)
        }
    }

    EdgeBox {
        id: collisionVisual
        objectName: "creatorLegacyCollisionBox"
        parent: helpers.contentRoot
        visible: helpers.editor.showCollision && helpers.editor.modelReady && !helpers.editor.collisionConfiguration
        position: Qt.vector3d(helpers.editor.finiteNumber(helpers.editor.collisionCenterX, 0),
                              helpers.editor.finiteNumber(helpers.editor.collisionCenterY, 0.5),
                              helpers.editor.finiteNumber(helpers.editor.collisionCenterZ, 0))
        size: Qt.vector3d(helpers.editor.safeCollisionSizeX, helpers.editor.safeCollisionSizeY, helpers.editor.safeCollisionSizeZ)
        thickness: helpers.editor.collisionEdgeThickness
        material: collisionEdgeMaterial
    }

    Node {
        objectName: "creatorNodeMarkers"
        parent: helpers.contentRoot
        visible: helpers.editor.modelReady

        Repeater3D {
            model: helpers.editor.nodeMarkers
            delegate: Model {
                id: nodeMarkerDelegate
                required property var modelData
                readonly property var runtimeNode: {
                    const path = modelData && modelData.path !== undefined && modelData.path !== null ? String(modelData.path) : ""
                    const table = helpers.editor.runtimeNodesByPath
                    return Object.prototype.hasOwnProperty.call(table, path) ? table[path] : null
                }
                readonly property bool selectedMarker: modelData && modelData.selected === true
                source: "#Sphere"
                pickable: false
                castsShadows: false
                receivesShadows: false
                position: runtimeNode
                          ? helpers.contentRoot.mapPositionFromScene(runtimeNode.scenePosition)
                          : Qt.vector3d(Number(modelData.x), Number(modelData.y), Number(modelData.z))
                scale: {
                    const s = helpers.editor.nodeMarkerDiameter * (selectedMarker ? 1.45 : 1.0) / 100
                    return Qt.vector3d(s, s, s)
                }
                materials: selectedMarker ? selectedNodeMarkerMaterial : nodeMarkerMaterial
            }
        }
    }

    EdgeBox {
        id: selectionOutline
        objectName: "creatorSelectionBox"
        parent: helpers.contentRoot
        visible: helpers.editor.modelLoaded && helpers.editor.selectionBoundsValid && helpers.editor.selectedVisualModel === null
        position: helpers.editor.selectionBoundsCenter
        size: helpers.editor.selectionBoundsSize
        thickness: helpers.editor.selectionEdgeThickness
        material: selectionOutlineMaterial
    }
}
