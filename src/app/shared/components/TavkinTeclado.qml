import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import QtQuick.Window

// A numeric keypad drawn on the screen. It keeps no value: every press goes to
// the caller through tecla (the digit) or apagar (backspace).
Item {
    id: teclado

    signal tecla(string digito)
    signal apagar()

    property color cor: "black"
    // The symbol of the backspace key.
    property string iconeApagar: "\u232B"
    property real larguraTela: Window.width

    implicitWidth: larguraTela * 0.8
    implicitHeight: 4 * 70 + 40

    component Tecla: AbstractButton {
        id: tecla
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        Layout.preferredHeight: 1
        Layout.margins: 2
        font.pixelSize: 26
        font.weight: 700
        focusPolicy: Qt.NoFocus

        background: Rectangle {
            radius: 45
            color: "transparent"
            border.width: 1
            border.color: teclado.cor
            Ripple {
                anchors.fill: parent
                clip: true
                clipRadius: parent.radius
                pressed: tecla.pressed
                anchor: tecla
                active: tecla.down
                color: Qt.rgba(0, 0, 0, 0.12)
            }
        }
        contentItem: Text {
            text: tecla.text
            font: tecla.font
            color: teclado.cor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    GridLayout {
        anchors.fill: parent
        anchors.topMargin: 20
        anchors.bottomMargin: 20
        columns: 3
        rowSpacing: 0
        columnSpacing: 0

        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]
            Tecla {
                objectName: "tecla" + modelData
                text: modelData
                onClicked: teclado.tecla(text)
            }
        }
        // The bottom-left cell stays empty.
        Item {
            objectName: "teclaVazia"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 1
            Layout.margins: 2
        }
        Tecla {
            objectName: "tecla0"
            text: "0"
            onClicked: teclado.tecla(text)
        }
        Tecla {
            objectName: "teclaApagar"
            text: teclado.iconeApagar
            onClicked: teclado.apagar()
        }
    }
}
