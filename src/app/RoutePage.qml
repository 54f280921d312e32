import QtQuick
import QtQuick.Controls

// Base of every screen the router opens.
Page {
    property string route
    property var params: ({})
    // The light theme's page colour; screens with their own colours cover it.
    background: Rectangle { color: "#FAFAFA" }
}
