import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquor

RoutePage {
    id: page
    objectName: "homePage"

    HomePageState {
        id: state
        objectName: "homeState"
    }

    BusyIndicator {
        objectName: "homeProgress"
        anchors.centerIn: parent
        // Spinning also while the page slides back in: a reload starts then.
        running: state.view === HomePageState.Loading
                 && (page.StackView.status === StackView.Active || page.StackView.status === StackView.Activating)
        visible: state.view === HomePageState.Loading
    }

    // Not configured yet: the prompt with its settings button.
    Rectangle {
        objectName: "configPrompt"
        anchors.fill: parent
        visible: state.view === HomePageState.Prompt
        color: "#F5F5F5"

        Text {
            anchors.centerIn: parent
            width: parent.width - 64
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Configure para iniciar o aplicativo!"
            color: "black"
            font.family: AppWidgetState.fontFamily
            font.bold: true
            font.pixelSize: 45 * AppWidgetState.textScale
        }

        AbstractButton {
            id: settingsButton
            objectName: "settingsButton"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 8
            width: 56
            height: 56
            onClicked: state.abrirConfiguracoes()
            background: Rectangle {
                radius: width / 2
                color: settingsButton.pressed ? Qt.lighter("#0D47A1", 1.3) : "#0D47A1"
                border.width: 0
            }
            contentItem: Text {
                text: "\u2699"
                color: "white"
                font.pixelSize: 32
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // The settings cannot be opened: say why, in place of an endless wait.
    Rectangle {
        objectName: "storeError"
        anchors.fill: parent
        visible: state.view === HomePageState.StoreError
        color: "#F5F5F5"

        Column {
            anchors.centerIn: parent
            width: parent.width - 96
            spacing: 16
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "\u26A0"
                color: "#FF5252"
                font.pixelSize: 64
            }
            Text {
                objectName: "storeErrorText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: state.storeError
                color: "black"
                font.family: AppWidgetState.fontFamily
                font.bold: true
                font.pixelSize: 32 * AppWidgetState.textScale
            }
        }
    }
}
