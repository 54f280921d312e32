import QtQuick
import QtQuick.Controls
import Velquor

// Stands in for screens that are not built yet.
RoutePage {
    id: page
    objectName: "placeholderPage"

    Rectangle {
        anchors.fill: parent
        color: AppWidgetState.primary
    }

    Label {
        anchors.centerIn: parent
        text: page.route
        font.bold: true
        font.pixelSize: 32 * AppWidgetState.textScale
        color: AppWidgetState.secondary
    }
}
