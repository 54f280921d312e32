import QtQuick
import QtQuick.Controls
import Velquor

RoutePage {
    id: page
    objectName: "painelZelvarPage"

    PainelZelvarPageState {
        id: painel
        objectName: "painelZelvarState"
    }

    background: Rectangle { color: AppWidgetState.background }

    Rectangle {
        id: card
        objectName: "layoutUnico"
        anchors.fill: parent
        color: AppWidgetState.secondary
        radius: 4
        clip: true

        Image {
            anchors.fill: parent
            source: "qrc:/assets/images/bgzelvar.png"
            fillMode: Image.Stretch
            asynchronous: false
        }

        // Logo 2, gap 1, tickets 7, then the footer at its natural height.
        readonly property real unidade: Math.max(0, height - rodape.height) / 10

        Item {
            id: logoBand
            width: parent.width
            height: card.unidade * 2
            Image {
                objectName: "logo"
                y: 20
                height: Math.max(0, parent.height - 20)
                anchors.horizontalCenter: parent.horizontalCenter
                fillMode: Image.PreserveAspectFit
                source: "qrc:/assets/images/logozelvards.png"
                sourceSize.height: 480
            }
        }

        Item {
            id: area
            objectName: "areaSenhas"
            y: card.unidade * 3
            width: parent.width
            height: card.unidade * 7
            visible: !painel.vazia

            readonly property bool temAnteriores: painel.anteriores.length > 0
            readonly property real pesoEspacoSuperior: painel.senhas.length >= 2 ? 4 : 0
            readonly property real pesoAnteriores: temAnteriores ? painel.sizeFlex : 0
            readonly property real pesoVazio: temAnteriores ? 0 : 3
            readonly property real pesoEspacoInferior: temAnteriores ? 3 : 0
            readonly property real total: pesoEspacoSuperior + 10 + pesoAnteriores + pesoVazio + pesoEspacoInferior
            readonly property real unidade: height / total

            Item {
                id: placa
                objectName: "placa"
                y: area.unidade * area.pesoEspacoSuperior
                width: parent.width
                height: area.unidade * 10

                Item {
                    id: caixa
                    anchors.centerIn: parent
                    // Text and margins scaled together.
                    readonly property real naturalW: atual.implicitWidth + 15 + painel.margemDireita
                    readonly property real naturalH: atual.implicitHeight + 30
                    readonly property real fator: naturalW > 0 && naturalH > 0
                                                  ? Math.min(placa.width / naturalW, placa.height / naturalH) : 1
                    width: naturalW * fator
                    height: naturalH * fator

                    Image {
                        objectName: "placaImagem"
                        anchors.centerIn: parent
                        width: parent.width
                        fillMode: Image.PreserveAspectFit
                        source: "qrc:/assets/images/nomezelvards.png"
                        sourceSize.width: 1200
                    }
                    Text {
                        id: atual
                        objectName: "senhaAtual"
                        x: 15 * caixa.fator
                        y: 15 * caixa.fator
                        transformOrigin: Item.TopLeft
                        scale: caixa.fator
                        text: painel.atual
                        color: AppWidgetState.secondary
                        font.family: AppWidgetState.fontFamily
                        font.bold: true
                        font.pixelSize: 120
                    }
                }
            }

            Item {
                id: bandaAnteriores
                objectName: "anteriores"
                y: placa.y + placa.height
                width: parent.width
                height: area.unidade * area.pesoAnteriores
                visible: area.temAnteriores

                Grid {
                    id: grupo
                    anchors.centerIn: parent
                    padding: 2
                    columns: painel.vertical ? 1 : Math.max(1, painel.anteriores.length)
                    // Side by side they need a gap to be read as separate tickets.
                    columnSpacing: 40
                    horizontalItemAlignment: Grid.AlignHCenter
                    verticalItemAlignment: Grid.AlignVCenter
                    scale: implicitWidth > 0 && implicitHeight > 0
                           ? Math.min(bandaAnteriores.width / implicitWidth, bandaAnteriores.height / implicitHeight)
                           : 1
                    Repeater {
                        model: painel.anteriores
                        Text {
                            objectName: "senhaAnterior"
                            required property string modelData
                            text: modelData
                            color: AppWidgetState.secondary
                            font.family: AppWidgetState.fontFamily
                            font.bold: true
                            font.pixelSize: 100
                            lineHeight: 1.3
                        }
                    }
                }
            }
        }

        Rectangle {
            id: rodape
            objectName: "rodape"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: credito.implicitWidth
            height: credito.implicitHeight
            color: "white"
            Text {
                id: credito
                text: painel.creditos
                color: "black"
                font.family: AppWidgetState.fontFamily
                font.bold: true
                font.pixelSize: 14 * AppWidgetState.textScale
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    MouseArea {
        objectName: "configTap"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: 25
        height: 250
        onClicked: painel.abrirConfiguracoes()
    }
}
