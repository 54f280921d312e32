import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Shapes
import Velquor

RoutePage {
    id: page
    objectName: "tecladoHistoricoPage"

    TecladoHistoricoPageState {
        id: controle
        objectName: "historicoState"
    }

    background: Rectangle { color: "#FAFAFA" }

    // The action uncovered by a swipe, on either side of an open ticket's row.
    component Retirar: Rectangle {
        id: acao
        required property SwipeDelegate alvo
        signal retirar(var senhaPainelId)
        objectName: "retirarAction"
        width: alvo.width / 2
        height: alvo.height
        color: "#FF5E5E"
        Row {
            anchors.centerIn: parent
            spacing: 8
            // An outlined fast-food symbol.
            Shape {
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                ShapePath {
                    strokeColor: "white"
                    strokeWidth: 2
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    capStyle: ShapePath.RoundCap
                    startX: 3; startY: 11
                    PathArc { x: 25; y: 11; radiusX: 11; radiusY: 8 }
                    PathLine { x: 3; y: 11 }
                    PathMove { x: 3; y: 15 }
                    PathLine { x: 25; y: 15 }
                    PathMove { x: 4; y: 19 }
                    PathLine { x: 24; y: 19 }
                    PathLine { x: 22; y: 23 }
                    PathLine { x: 6; y: 23 }
                    PathLine { x: 4; y: 19 }
                }
            }
            Text {
                text: "Retirar"
                color: "white"
                font.family: AppWidgetState.fontFamily
                font.pixelSize: 20 * AppWidgetState.textScale
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        SwipeDelegate.onClicked: {
            const id = acao.alvo.senhaPainelId
            acao.alvo.swipe.close()
            acao.retirar(id)
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 8
        color: "white"

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 0

            Text {
                text: "Histórico"
                color: "black"
                font.family: AppWidgetState.fontFamily
                font.pixelSize: 30
            }
            Item { Layout.preferredHeight: 20 }

            ListView {
                id: lista
                objectName: "historicoList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 4
                boundsBehavior: Flickable.StopAtBounds
                model: controle.historico
                delegate: SwipeDelegate {
                    id: linha
                    required property int index
                    required property var senhaPainelId
                    required property string senhaPainel
                    required property string subtitulo
                    required property bool retirada
                    required property bool podeRetirar

                    objectName: "linha:" + senhaPainel + ":" + (senhaPainelId === undefined ? "" : senhaPainelId)
                    width: lista.width
                    height: 104
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    swipe.enabled: podeRetirar
                    swipe.left: Retirar { alvo: linha; onRetirar: id => controle.removerSenha(id) }
                    swipe.right: Retirar {
                        alvo: linha
                        anchors.right: parent ? parent.right : undefined
                        onRetirar: id => controle.removerSenha(id)
                    }
                    // A ticket withdrawn meanwhile takes its action with it.
                    onPodeRetirarChanged: if (!podeRetirar) swipe.close()

                    background: Rectangle { color: "transparent" }
                    contentItem: Rectangle {
                        // The card.
                        color: "white"
                        radius: 4
                        border.color: "#E0E0E0"
                        border.width: 1
                        Column {
                            anchors.left: parent.left
                            anchors.leftMargin: 16
                            anchors.right: chevron.left
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                objectName: "titulo"
                                text: linha.senhaPainel
                                color: linha.retirada ? "red" : "black"
                                font.family: AppWidgetState.fontFamily
                                font.pixelSize: 50
                                elide: Text.ElideRight
                                width: parent.width
                            }
                            Text {
                                objectName: "subtitulo"
                                text: linha.subtitulo
                                color: "#757575"
                                font.family: AppWidgetState.fontFamily
                                font.pixelSize: 16 * AppWidgetState.textScale
                                elide: Text.ElideRight
                                width: parent.width
                            }
                        }
                        Text {
                            id: chevron
                            objectName: "chevron"
                            visible: !linha.retirada
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            text: "\u203A"
                            color: "#757575"
                            font.pixelSize: 40
                        }
                    }
                }
            }

            Item { Layout.preferredHeight: 20 }

            AbstractButton {
                id: voltar
                objectName: "voltarButton"
                text: "Voltar"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                font.family: AppWidgetState.fontFamily
                font.pixelSize: 16 * AppWidgetState.textScale
                focusPolicy: Qt.NoFocus
                background: Rectangle {
                    radius: 4
                    color: voltar.down ? Qt.darker(AppWidgetState.primary, 1.15) : AppWidgetState.primary
                    border.width: 1
                    border.color: Qt.darker(AppWidgetState.primary, 1.2)
                }
                contentItem: Text {
                    text: voltar.text
                    font: voltar.font
                    // Readable on the theme's primary colour, whatever the server sent.
                    color: AppWidgetState.primary.hslLightness > 0.6 ? "black" : "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: controle.voltar()
            }
        }
    }
}
