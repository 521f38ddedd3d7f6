"""Adds an extension to a running office's user profile, answering its questions with yes
(licence, replacing another version), as the extension manager dialog would be answered."""

import uno
import unohelper
from com.sun.star.task import XInteractionHandler
from com.sun.star.ucb import XCommandEnvironment, XProgressHandler


class _Approve(unohelper.Base, XInteractionHandler):
    def handle(self, request):
        approve = uno.getTypeByName("com.sun.star.task.XInteractionApprove")
        for c in request.getContinuations():
            if c.queryInterface(approve):
                c.select()
                return


class _Quiet(unohelper.Base, XProgressHandler):
    def push(self, status):
        pass

    def update(self, status):
        pass

    def pop(self):
        pass


class _Environment(unohelper.Base, XCommandEnvironment):
    def getInteractionHandler(self):
        return _Approve()

    def getProgressHandler(self):
        return _Quiet()


def add_extension(ctx, path):
    """Installs the .oxt at path for the office's user. Its types are known to the office from
    its next start."""
    manager = ctx.getValueByName("/singletons/com.sun.star.deployment.ExtensionManager")
    return manager.addExtension(uno.systemPathToFileUrl(path), (), "user", None, _Environment())
