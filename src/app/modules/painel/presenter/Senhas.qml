import QtQuick
import Velquor

// The tickets of one area: a main line of the first N and a lower line of the
// next M, each scaled to fit its line both ways. Only the current
// ticket's text may blink; it is one fixed item, so its blinking carries on
// across redraws while it keeps its place.
Item {
    id: root

    property var textos: []
    property int numSenhasTop: 1
    property int numSenhasBot: 0
    property bool piscar: false
    property color cor: "white"

    readonly property string separador: " - "
    readonly property var principais: textos.slice(0, Math.max(0, numSenhasTop))
    readonly property var inferiores: textos.slice(principais.length,
                                                   principais.length + Math.max(0, numSenhasBot))
    // The rows are laid out at the theme's normal text size, their spaces
    // with it, and only then scaled: the spaces keep their share of a glyph.
    readonly property int tamanhoBase: 14 * AppWidgetState.textScale

    component Tile: Text {
        color: root.cor
        font.family: AppWidgetState.fontFamily
        font.bold: true
        font.pixelSize: root.tamanhoBase
    }

    Item {
        id: linhaPrincipal
        objectName: "linhaPrincipal"
        width: parent.width
        height: root.inferiores.length > 0 ? parent.height / 2 : parent.height
        visible: root.principais.length > 0

        Row {
            id: principal
            objectName: "rowPrincipal"
            anchors.centerIn: parent
            leftPadding: 3
            rightPadding: 3
            scale: implicitWidth > 0 && implicitHeight > 0
                   ? Math.min(linhaPrincipal.width / implicitWidth, linhaPrincipal.height / implicitHeight) : 1

            Tile {
                id: atual
                objectName: "senhaAtual"
                text: root.principais.length > 0 ? root.principais[0] : ""
                color: piscada.corAtual

                Piscada {
                    id: piscada
                    objectName: "piscada"
                    cor: root.cor
                    ativa: root.piscar && atual.visible && atual.text.length > 0
                }
            }
            Tile {
                objectName: "separadorAtual"
                text: root.separador
                visible: root.principais.length > 1
            }
            Repeater {
                model: root.principais.slice(1)
                Tile {
                    objectName: "senhaPrincipal"
                    required property string modelData
                    required property int index
                    text: modelData + (index < root.principais.length - 2 ? root.separador : "")
                }
            }
        }
    }

    Item {
        id: linhaInferior
        objectName: "linhaInferior"
        anchors.top: linhaPrincipal.bottom
        width: parent.width
        height: parent.height - linhaPrincipal.height
        visible: root.inferiores.length > 0
        clip: true

        // Scaled to the width, as the main line is, with the same side space:
        // glyphs never touch the window's edges. Few short tickets stop at
        // the line's height instead of being cut by it.
        Row {
            id: inferior
            objectName: "rowInferior"
            anchors.centerIn: parent
            leftPadding: 3
            rightPadding: 3
            scale: implicitWidth > 0 && implicitHeight > 0
                   ? Math.min(linhaInferior.width / implicitWidth, linhaInferior.height / implicitHeight) : 1
            Repeater {
                model: root.inferiores
                Tile {
                    objectName: "senhaInferior"
                    required property string modelData
                    required property int index
                    text: modelData + (index < root.inferiores.length - 1 ? root.separador : "")
                }
            }
        }
    }
}
