import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquor

RoutePage {
    id: page
    objectName: "tecladoPage"

    TecladoPageState {
        id: controle
        objectName: "tecladoState"
        onLimparCampo: {
            if (!nomeLoader.item) return
            nomeLoader.item.clear()
            nomeLoader.item.forceActiveFocus()
        }
    }

    background: Rectangle { color: "#FAFAFA" }

    readonly property real parte: height / ((controle.hasCatalogos ? 1 : 0) + 2 + 2 + 6)
    component Botao: AbstractButton {
        id: botao
        font.pixelSize: 20 * AppWidgetState.textScale
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: 4
            color: botao.enabled ? (botao.down ? Qt.darker(AppWidgetState.primary, 1.15) : AppWidgetState.primary)
                                 : Qt.rgba(0, 0, 0, 0.12)
            border.width: 1
            border.color: botao.enabled ? Qt.darker(AppWidgetState.primary, 1.2) : "transparent"
        }
        contentItem: Text {
            text: botao.text
            font: botao.font
            // Readable on the theme's primary colour, whatever the server sent.
            color: !botao.enabled ? Qt.rgba(0, 0, 0, 0.38)
                                  : AppWidgetState.primary.hslLightness > 0.6 ? "black" : "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }

    // The row of both buttons under the keypad or the name field.
    component BotoesVerticais: RowLayout {
        id: botoes
        property bool podeLancar: false
        property bool disabled: false
        signal adicionar()
        signal remover()
        spacing: 20
        Botao {
            objectName: "removerButton"
            text: "Remover"
            enabled: botoes.podeLancar && !botoes.disabled
            Layout.fillWidth: true
            Layout.preferredWidth: 6
            Layout.preferredHeight: 50
            onClicked: botoes.remover()
        }
        Botao {
            objectName: "adicionarButton"
            text: "Adicionar"
            enabled: botoes.podeLancar && !botoes.disabled
            Layout.fillWidth: true
            Layout.preferredWidth: 7
            Layout.preferredHeight: 50
            onClicked: botoes.adicionar()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Catalog band.
        ListView {
            id: catalogos
            objectName: "catalogoBand"
            visible: controle.hasCatalogos
            Layout.fillWidth: true
            Layout.preferredHeight: controle.hasCatalogos ? page.parte : 0
            orientation: ListView.Horizontal
            spacing: 20
            clip: true
            model: controle.catalogos
            boundsBehavior: Flickable.StopAtBounds
            delegate: AbstractButton {
                id: card
                required property var modelData
                readonly property bool selecionado: modelData.catalogoId === controle.catalogoId
                objectName: "catalogo:" + modelData.descricao
                height: catalogos.height
                width: rotulo.implicitWidth + 16 + 8
                focusPolicy: Qt.NoFocus
                onClicked: controle.selecionarCatalogo(modelData.catalogoId)
                background: Item {
                    Rectangle {
                        // The card's shadow.
                        anchors.fill: parent
                        anchors.margins: 4
                        anchors.topMargin: 5
                        anchors.bottomMargin: 3
                        radius: 4
                        color: Qt.rgba(0, 0, 0, 0.18)
                    }
                    Rectangle {
                        objectName: "cardFundo"
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: 4
                        // The selected card takes the toolkit's hover colour, the others the secondary one.
                        color: card.selecionado ? Qt.tint("#FAFAFA", Qt.rgba(0, 0, 0, 0.04)) : AppWidgetState.secondary
                    }
                }
                contentItem: Text {
                    id: rotulo
                    text: card.modelData.descricao
                    color: "black"
                    font.family: AppWidgetState.fontFamily
                    font.pixelSize: Math.max(12, Math.min(page.parte * 0.3, 28)) * AppWidgetState.textScale
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                leftPadding: 12
                rightPadding: 12
            }
        }

        // Recent-tickets band: a tap anywhere opens the history.
        Rectangle {
            objectName: "recentesBand"
            Layout.fillWidth: true
            Layout.preferredHeight: 2 * page.parte - 16
            Layout.margins: 8
            color: "white"

            TapHandler { onTapped: controle.abrirHistorico() }

            Column {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: page.height * 0.02
                Text {
                    text: "Histórico"
                    color: "black"
                    font.family: AppWidgetState.fontFamily
                    font.pixelSize: page.height * 0.05
                }
                ListView {
                    id: recentes
                    objectName: "recentesLine"
                    width: parent.width
                    height: page.height * 0.08 * 1.3
                    orientation: ListView.Horizontal
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: controle.recentes
                    TapHandler { onTapped: controle.abrirHistorico() }
                    delegate: Row {
                        required property var modelData
                        required property int index
                        Text {
                            objectName: "recente" + index
                            text: modelData.senhaPainel
                            color: modelData.retirada ? "red" : "black"
                            font.family: AppWidgetState.fontFamily
                            font.pixelSize: page.height * 0.08
                        }
                        Text {
                            text: index < recentes.count - 1 ? ", " : " "
                            color: "black"
                            font.family: AppWidgetState.fontFamily
                            font.pixelSize: page.height * 0.08
                        }
                    }
                }
            }
        }

        // Entry band.
        Rectangle {
            objectName: "entradaBand"
            Layout.fillWidth: true
            Layout.preferredHeight: 2 * page.parte
            color: "#E0E0E0"
            clip: true

            Text {
                objectName: "senhaText"
                visible: controle.numerico
                anchors.left: parent.left
                anchors.leftMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                text: controle.senha
                color: "black"
                font.family: AppWidgetState.fontFamily
                font.pixelSize: 90
            }

            Loader {
                id: nomeLoader
                active: !controle.numerico
                anchors.left: parent.left
                anchors.leftMargin: 30
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: page.width - 50
                sourceComponent: TextField {
                    objectName: "nomeField"
                    maximumLength: 20
                    font.family: AppWidgetState.fontFamily
                    font.pixelSize: page.height * 0.099
                    color: "black"
                    topPadding: 20
                    bottomPadding: 5
                    leftPadding: 0
                    rightPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    background: null
                    Material.accent: "black"
                    Component.onCompleted: {
                        text = controle.senha
                        forceActiveFocus()
                    }
                    onTextEdited: controle.editar(text)
                    onAccepted: controle.submeter()
                }
            }
        }

        // Keypad band.
        Item {
            id: tecladoBand
            objectName: "tecladoBand"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 6 * page.parte

            readonly property bool horizontal: width > 700
            readonly property bool desabilitado: controle.exibicao === TecladoPageState.Desabilitado

            // Built anew for every request state, entry kind and width.
            Loader {
                anchors.fill: parent
                sourceComponent: !controle.numerico ? nome
                               : controle.exibicao === TecladoPageState.Carregando ? carregando
                               : tecladoBand.horizontal ? horizontal : vertical
            }

            Component {
                id: carregando
                Item {
                    BusyIndicator {
                        objectName: "tecladoProgress"
                        anchors.centerIn: parent
                        running: true
                        Material.accent: AppWidgetState.secondary
                    }
                }
            }

            // The keypad with the two buttons stacked at its right.
            Component {
                id: horizontal
                RowLayout {
                    objectName: "tecladoHorizontal"
                    spacing: 0
                    TavkinTeclado {
                        objectName: "tavkinTeclado"
                        larguraTela: page.width
                        Layout.preferredWidth: page.width * 0.8
                        Layout.fillHeight: true
                        onTecla: digito => controle.tecla(digito)
                        onApagar: controle.apagar()
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.leftMargin: 10
                        Layout.topMargin: 20
                        Layout.rightMargin: 5
                        Layout.bottomMargin: 20
                        spacing: 20
                        Botao {
                            objectName: "adicionarButton"
                            text: "Adicionar"
                            enabled: controle.podeLancar && !tecladoBand.desabilitado
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredHeight: 8
                            onClicked: controle.adicionarSenha()
                        }
                        Botao {
                            objectName: "removerButton"
                            text: "Remover"
                            enabled: controle.podeLancar && !tecladoBand.desabilitado
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredHeight: 3
                            onClicked: controle.removerSenha()
                        }
                    }
                }
            }

            // The keypad over the row of buttons.
            Component {
                id: vertical
                ColumnLayout {
                    objectName: "tecladoVertical"
                    spacing: 0
                    TavkinTeclado {
                        objectName: "tavkinTeclado"
                        larguraTela: page.width
                        Layout.preferredWidth: page.width * 0.8
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillHeight: true
                        onTecla: digito => controle.tecla(digito)
                        onApagar: controle.apagar()
                    }
                    BotoesVerticais {
                        podeLancar: controle.podeLancar
                        onAdicionar: controle.adicionarSenha()
                        onRemover: controle.removerSenha()
                        disabled: tecladoBand.desabilitado
                        Layout.fillWidth: true
                        Layout.leftMargin: 40
                        Layout.rightMargin: 40
                        Layout.bottomMargin: 14
                    }
                }
            }

            // Name mode: only the buttons, never disabled by a request.
            Component {
                id: nome
                Item {
                    objectName: "tecladoNome"
                    BotoesVerticais {
                        podeLancar: controle.podeLancar
                        onAdicionar: controle.adicionarSenha()
                        onRemover: controle.removerSenha()
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.topMargin: 20
                        anchors.leftMargin: 40
                        anchors.rightMargin: 40
                    }
                }
            }
        }
    }

    // The hidden way into the settings.
    MouseArea {
        objectName: "configArea"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: 25
        height: 250
        onClicked: controle.abrirConfiguracoes()
    }
}
