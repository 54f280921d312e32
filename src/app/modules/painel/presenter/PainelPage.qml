import QtQuick
import QtQuick.Controls
import Velquor

RoutePage {
    id: page
    objectName: "painelPage"

    PainelPageState {
        id: painel
        objectName: "painelState"
    }

    background: Rectangle { color: AppWidgetState.background }

    // A text scaled, keeping proportions, to the largest size that fits its
    // band. The descriptions and the footer fill the width unless that would
    // make them taller than their band: then they would cover the tickets.
    component Encaixe: Item {
        id: box
        property alias text: label.text
        property alias color: label.color
        Text {
            id: label
            anchors.centerIn: parent
            font.family: AppWidgetState.fontFamily
            font.bold: true
            font.pixelSize: 100
            // The main line's share of side space, so that neighbouring cells'
            // texts never run into each other.
            leftPadding: font.pixelSize * 3 / 14
            rightPadding: font.pixelSize * 3 / 14
            scale: implicitWidth <= 0 || implicitHeight <= 0 ? 1
                   : Math.min(box.width / implicitWidth, box.height / implicitHeight)
        }
    }

    function textos(lista) {
        return lista.map(s => s.texto)
    }

    Loader {
        id: layout
        objectName: "painelLayout"
        anchors.fill: parent
        sourceComponent: painel.hasCatalogos ? layoutCatalogos : layoutUnico
    }

    Component {
        id: layoutUnico
        Rectangle {
            objectName: "layoutUnico"
            color: AppWidgetState.primary
            radius: 4
            // Weights 1 : 9 (horizontal) or 1 : 7 (vertical).
            readonly property real pesoArea: painel.vertical ? 7 : 9
            readonly property real unidade: height / (1 + pesoArea)

            Encaixe {
                objectName: "tituloSenhas"
                y: 10
                width: parent.width
                height: Math.max(0, parent.unidade - 10)
                text: "Senhas"
                color: AppWidgetState.secondary
            }
            Senhas {
                objectName: "senhasUnico"
                y: parent.unidade
                width: parent.width
                height: parent.unidade * parent.pesoArea
                visible: !painel.vazia
                textos: page.textos(painel.senhas)
                numSenhasTop: painel.numSenhasTop
                numSenhasBot: painel.numSenhasBot
                piscar: painel.piscar
                cor: AppWidgetState.secondary
            }
        }
    }

    Component {
        id: layoutCatalogos
        Grid {
            objectName: "layoutCatalogos"
            columns: painel.colunas
            spacing: 0
            readonly property real celulaLargura: width / Math.max(1, painel.colunas)
            readonly property real celulaAltura: painel.catalogos.length === 1 ? height : height / 2

            Repeater {
                model: painel.catalogos
                Rectangle {
                    id: celula
                    objectName: "celula"
                    required property var modelData
                    readonly property color primaria: modelData.corPrimaria !== ""
                                                      ? modelData.corPrimaria : AppWidgetState.primary
                    readonly property color secundaria: modelData.corSecundaria !== ""
                                                        ? modelData.corSecundaria : AppWidgetState.secondary
                    readonly property var doCatalogo: painel.senhas.filter(
                        s => modelData.catalogoId !== undefined && s.catalogoId === modelData.catalogoId)
                    width: parent.celulaLargura
                    height: parent.celulaAltura
                    color: primaria
                    radius: 4
                    border.width: 1
                    border.color: Qt.darker(primaria, 1.15)

                    // A gap of 10, then bands of 4, 14, 1 and 1.
                    readonly property real unidade: Math.max(0, height - 10) / 20

                    Encaixe {
                        objectName: "descricao"
                        y: 10
                        width: parent.width
                        height: parent.unidade * 4
                        text: celula.modelData.descricao
                        color: celula.secundaria
                    }
                    Senhas {
                        objectName: "senhasCatalogo"
                        y: 10 + parent.unidade * 4
                        width: parent.width
                        height: parent.unidade * 14
                        visible: celula.doCatalogo.length > 0
                        textos: page.textos(celula.doCatalogo)
                        numSenhasTop: painel.numSenhasTop
                        numSenhasBot: painel.numSenhasBot
                        piscar: painel.piscar
                        cor: celula.secundaria
                    }
                    Encaixe {
                        objectName: "rodape"
                        y: 10 + parent.unidade * 19
                        width: parent.width
                        height: parent.unidade
                        text: painel.creditos
                        color: celula.secundaria
                    }
                }
            }
        }
    }

    // Hidden way to the settings screen.
    MouseArea {
        objectName: "configTap"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: 25
        height: 250
        onClicked: painel.abrirConfiguracoes()
    }
}
