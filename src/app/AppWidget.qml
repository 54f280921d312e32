import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquor

ApplicationWindow {
    id: window

    title: AppWidgetState.title
    width: 1280
    height: 720
    minimumWidth: 640
    minimumHeight: 400
    // On Windows and macOS the window appears once the window control has it ready.
    visible: !AppWidgetState.showsWhenReady
    color: AppWidgetState.background
    font.family: AppWidgetState.fontFamily

    Material.theme: Material.Light
    Material.primary: AppWidgetState.primary
    Material.accent: AppWidgetState.secondary

    Component.onCompleted: AppWidgetState.attachWindow(window)

    // Desktop platforms have no system insets; the frame keeps the slots so a
    // platform with insets only has to fill them in.
    readonly property int safeLeft: 0
    readonly property int safeRight: 0
    readonly property int safeBottom: 0

    StackView {
        id: stack
        objectName: "stack"
        anchors.fill: parent
        anchors.leftMargin: window.safeLeft
        anchors.rightMargin: window.safeRight
        anchors.bottomMargin: window.safeBottom
    }

    Connections {
        target: Router
        function onPagePushed(page, properties) {
            stack.push(Qt.resolvedUrl(page), properties)
        }
        function onPagePopped() {
            stack.pop()
        }
    }

    SnackBarHost {
        anchors.fill: parent
    }
}
