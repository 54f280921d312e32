import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquor

RoutePage {
    id: page
    objectName: "configPage"

    ConfigPageState {
        id: state
        objectName: "configState"
        retry: page.params && page.params.retry === "once"
    }

    background: Rectangle { color: "#F5F5F5" }

    component Heading: Label {
        font.bold: true
        font.pixelSize: 16 * AppWidgetState.textScale
        color: "black"
        Layout.topMargin: 12
    }

    // The theme's primary colour fills the radio buttons, selected or not, and
    // the switch; a near-white primary (the default before any server colours)
    // would not show on the grey page, so the secondary colour stands in for it.
    readonly property color controlFill: AppWidgetState.primary.hslLightness > 0.9
                                         ? AppWidgetState.secondary : AppWidgetState.primary

    // A radio button that always shows its holder, also after the user taps it.
    component Choice: RadioButton {
        id: choice
        required property bool selected
        signal chosen()
        objectName: "radio:" + text
        checked: selected
        font.pixelSize: 15 * AppWidgetState.textScale
        indicator: Rectangle {
            objectName: "ring"
            x: choice.leftPadding
            y: (choice.height - height) / 2
            width: 20
            height: 20
            radius: 10
            color: "transparent"
            border.width: 2
            border.color: page.controlFill
            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: page.controlFill
                visible: choice.checked
            }
        }
        onClicked: {
            chosen()
            checked = Qt.binding(() => choice.selected)
        }
    }

    component Field: TextField {
        id: field
        property string hint
        Layout.fillWidth: true
        font.pixelSize: 16 * AppWidgetState.textScale
        Text {
            objectName: "hint"
            anchors.left: parent.left
            anchors.leftMargin: field.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            visible: field.text.length === 0
            text: field.hint
            color: "grey"
            font.family: AppWidgetState.fontFamily
            font.pixelSize: 12 * AppWidgetState.textScale
        }
        background: Rectangle {
            color: "#E8E8E8"
            radius: 4
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                color: "#9E9E9E"
            }
        }
        leftPadding: 12
        topPadding: 14
        bottomPadding: 14
    }

    component Pick: RowLayout {
        id: pick
        required property string label
        required property var options
        required property int value
        signal picked(int value)
        spacing: 8
        Layout.topMargin: 12
        Label {
            text: pick.label
            font.bold: true
            font.pixelSize: 16 * AppWidgetState.textScale
            color: "black"
        }
        ComboBox {
            objectName: "combo:" + pick.label
            model: pick.options
            currentIndex: pick.options.indexOf(String(pick.value))
            font.pixelSize: 15 * AppWidgetState.textScale
            implicitWidth: 90
            onActivated: index => pick.picked(parseInt(pick.options[index]))
        }
    }

    // A bold label and an on/off switch that always shows its setting, also
    // after the user flips it.
    component Toggle: RowLayout {
        id: toggle
        required property string label
        required property bool value
        property alias switchName: onOff.objectName
        signal switched(bool on)
        Layout.topMargin: 12
        Label {
            text: toggle.label
            font.bold: true
            font.pixelSize: 16 * AppWidgetState.textScale
            color: "black"
        }
        Switch {
            id: onOff
            checked: toggle.value
            // Drawn here: the style's handle is a shader effect, which the
            // software renderer leaves out, so the switch had no knob.
            indicator: Item {
                x: onOff.leftPadding
                y: (onOff.height - height) / 2
                implicitWidth: 40
                implicitHeight: 24
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 14
                    radius: 7
                    color: onOff.checked ? Qt.rgba(page.controlFill.r, page.controlFill.g, page.controlFill.b, 0.5) : "#BDBDBD"
                }
                Rectangle {
                    objectName: "knob"
                    anchors.verticalCenter: parent.verticalCenter
                    x: onOff.checked ? parent.width - width : 0
                    width: 22
                    height: 22
                    radius: 11
                    color: onOff.checked ? page.controlFill : "white"
                    border.width: 1
                    border.color: onOff.checked ? page.controlFill : "#9E9E9E"
                    Behavior on x { NumberAnimation { duration: 100 } }
                }
            }
            onToggled: {
                toggle.switched(checked)
                checked = Qt.binding(() => toggle.value)
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 48, 900)
            x: (scroll.availableWidth - width) / 2
            spacing: 6

            Item { implicitHeight: 12 }

            Heading { text: "Endereço (Servidor Local)" }
            Field {
                objectName: "ipField"
                hint: "Digite aqui o IP do servidor"
                text: state.ip
                onTextEdited: state.ip = text
            }
            Heading { text: "Porta (Servidor Local)" }
            Field {
                objectName: "portaField"
                hint: "Digite aqui a porta do servidor"
                text: state.porta
                onTextEdited: state.porta = text
            }

            Heading { text: "Tipo de uso" }
            RowLayout {
                Choice { text: "Painel exibidor"; selected: state.tipoApp === "painel"; onChosen: state.tipoApp = "painel" }
                Choice { text: "Teclado de senhas"; selected: state.tipoApp === "teclado"; onChosen: state.tipoApp = "teclado" }
            }
            Heading { text: "Tipo de senha" }
            RowLayout {
                Choice { text: "Numérica"; selected: state.tipoTeclado === "numerico"; onChosen: state.tipoTeclado = "numerico" }
                Choice { text: "Nome"; selected: state.tipoTeclado === "alfanumerico"; onChosen: state.tipoTeclado = "alfanumerico" }
            }
            Heading { text: "Orientação das últimas senhas" }
            RowLayout {
                Choice { text: "Horizontal"; selected: state.orientacao === "horizontal"; onChosen: state.orientacao = "horizontal" }
                Choice { text: "Vertical"; selected: state.orientacao === "vertical"; onChosen: state.orientacao = "vertical" }
            }
            Heading { text: "Piscar senha mais recente?" }
            RowLayout {
                Choice { text: "Sim"; selected: state.piscar; onChosen: state.piscar = true }
                Choice { text: "Não"; selected: !state.piscar; onChosen: state.piscar = false }
            }

            Pick {
                label: "Som de nova senha: "
                options: ["1", "2", "3", "4"]
                value: state.som
                onPicked: v => state.som = v
            }
            Toggle {
                label: "Anunciar senha por voz"
                switchName: "vozSwitch"
                value: state.voz
                onSwitched: on => state.voz = on
            }
            Pick {
                label: "Quantidade de senhas na linha principal: "
                options: ["1", "2", "3"]
                value: state.numSenhasTop
                onPicked: v => state.numSenhasTop = v
            }
            Pick {
                label: "Quantidade de senhas na linha de baixo: "
                options: ["0", "1", "2", "3", "4", "5"]
                value: state.numSenhasBot
                onPicked: v => state.numSenhasBot = v
            }

            Toggle {
                visible: state.showFullscreenSwitch
                label: "Tela cheia (F11)"
                switchName: "fullscreenSwitch"
                value: state.fullscreen
                onSwitched: on => state.fullscreen = on
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                spacing: 50

                Button {
                    objectName: "cancelarButton"
                    text: "Cancelar"
                    font.pixelSize: 16 * AppWidgetState.textScale
                    // The style writes button texts in capitals; these read as written.
                    font.capitalization: Font.MixedCase
                    Material.foreground: AppWidgetState.secondary
                    onClicked: state.cancelar()
                }
                Item {
                    implicitWidth: salvar.implicitWidth
                    implicitHeight: salvar.implicitHeight
                    Button {
                        id: salvar
                        objectName: "salvarButton"
                        anchors.centerIn: parent
                        visible: state.saveArea !== ConfigPageState.Loading
                        text: "Salvar"
                        font.pixelSize: 16 * AppWidgetState.textScale
                        font.capitalization: Font.MixedCase
                        enabled: state.podeSalvar && state.saveArea === ConfigPageState.Salvar
                        opacity: enabled ? 1 : 0.38
                        Material.foreground: AppWidgetState.secondary
                        onClicked: state.salvar()
                    }
                    BusyIndicator {
                        objectName: "salvarProgress"
                        anchors.centerIn: parent
                        visible: running
                        running: state.saveArea === ConfigPageState.Loading
                        implicitWidth: 40
                        implicitHeight: 40
                    }
                }
            }
        }
    }
}
