import QtQuick
import QtQuick.Controls
import Velquor

RoutePage {
    id: page
    objectName: "homePage"

    Rectangle {
        anchors.fill: parent
        color: AppWidgetState.primary
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: page.StackView.status === StackView.Active
    }
}
