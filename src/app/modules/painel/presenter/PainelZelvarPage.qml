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

    // The theme's normal text size.
    readonly property int tamanhoTexto: 14 * AppWidgetState.textScale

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
                // The band's height, unless the window is too narrow for it:
                // a logo cut at the edges reads worse than a smaller one.
                width: parent.width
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

                // The ticket with its margins, laid out at the theme's text
                // size and scaled as one piece to the largest size that fits.
                Item {
                    id: caixa
                    objectName: "caixaAtual"
                    anchors.centerIn: parent
                    readonly property real fator: conteudo.width > 0 && conteudo.height > 0
                                                  ? Math.min(placa.width / conteudo.width, placa.height / conteudo.height) : 1
                    width: conteudo.width * fator
                    height: conteudo.height * fator

                    // The plate covers the whole box. Its rounded corners and
                    // border keep their shape: the artwork is scaled to the
                    // box's height and only its middle is stretched to the width.
                    BorderImage {
                        objectName: "placaImagem"
                        readonly property real escala: caixa.height / 400
                        width: escala > 0 ? caixa.width / escala : 0
                        height: 400
                        transformOrigin: Item.TopLeft
                        scale: escala
                        border { left: 80; right: 80; top: 80; bottom: 80 }
                        smooth: true
                        source: "qrc:/assets/images/nomezelvards.png"
                    }

                    Item {
                        id: conteudo
                        width: atual.implicitWidth + 15 + painel.margemDireita
                        height: atual.implicitHeight + 15 + 15
                        transformOrigin: Item.TopLeft
                        scale: caixa.fator

                        Text {
                            id: atual
                            objectName: "senhaAtual"
                            x: 15
                            y: 15
                            text: painel.atual
                            color: AppWidgetState.secondary
                            font.family: AppWidgetState.fontFamily
                            font.bold: true
                            font.pixelSize: page.tamanhoTexto
                        }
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
                    // Laid out at the theme's text size, the 2 px around the
                    // group included, then scaled as a whole.
                    padding: 2
                    columns: painel.vertical ? 1 : Math.max(1, painel.anteriores.length)
                    // Side by side they need a gap to be read as separate tickets.
                    columnSpacing: 0.4 * page.tamanhoTexto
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
                            font.pixelSize: page.tamanhoTexto
                            // 1.3 times the font size, not the font's own line height.
                            lineHeightMode: Text.FixedHeight
                            lineHeight: 1.3 * font.pixelSize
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
                font.pixelSize: page.tamanhoTexto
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
