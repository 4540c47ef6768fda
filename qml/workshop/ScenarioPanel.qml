import QtQuick

// Rounded, bordered surface of the community scenarios page.
Rectangle {
    radius: AppTheme.radiusLarge
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.border
}
