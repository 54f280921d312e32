import QtQuick
import QtQuick.Shapes
import Velquor

// Draws the current message bar, floating above the bottom edge.
Item {
    id: host

    Rectangle {
        id: bar
        objectName: "snackBar"
        // What the bar shows: the last bar put on screen. The messenger drops it
        // as soon as its time is over, but the bar keeps its look while it fades.
        property bool error: false
        property string text: ""
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: row.implicitHeight + 28
        radius: 4
        color: error ? "#FF5252" : "#4CAF50"
        visible: opacity > 0
        opacity: SnackBars.showing ? 1 : 0
        property int fadeMs: 150
        Behavior on opacity { NumberAnimation { duration: bar.fadeMs } }

        function follow() {
            if (!SnackBars.showing) return
            error = SnackBars.error
            text = SnackBars.text
        }
        Component.onCompleted: follow()
        Connections {
            target: SnackBars
            function onCurrentChanged() { bar.follow() }
        }

        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 10

            Item {
                id: icon
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: width / 2
                    color: "transparent"
                    border.color: "white"
                    border.width: 2
                }
                // Exclamation mark for errors.
                Rectangle {
                    visible: bar.error
                    x: 11; y: 6; width: 2; height: 8
                    color: "white"
                }
                Rectangle {
                    visible: bar.error
                    x: 11; y: 16; width: 2; height: 2
                    color: "white"
                }
                // Check mark for successes.
                Shape {
                    visible: !bar.error
                    anchors.fill: parent
                    ShapePath {
                        strokeColor: "white"
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: 7.5; startY: 12.5
                        PathLine { x: 10.5; y: 15.5 }
                        PathLine { x: 16.5; y: 9 }
                    }
                }
            }

            Text {
                objectName: "snackBarText"
                width: row.width - icon.width - row.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: bar.text
                color: "white"
                font.family: AppWidgetState.fontFamily
                font.bold: true
                font.pixelSize: 16 * AppWidgetState.textScale
                wrapMode: Text.Wrap
            }
        }
    }
}
